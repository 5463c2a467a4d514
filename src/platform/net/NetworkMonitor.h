// What tells the reachability monitor about the machine's network (section "network" of
// mpos.json): the simulated network (the default), or NetworkManager on the system bus (its
// State and PrimaryConnectionType: Wi-Fi, mobile or none), or, where NetworkManager is absent
// or leaves, the kernel's own view: the interface of the default route in /proc/net/route.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/Clock.h"
#include "platform/dbus/Bus.h"
#include "platform/net/Reachability.h"

namespace platform::net {

struct NetworkSettings {
    std::string backend = "simulated";  // "simulated" or "networkmanager"
    dbus::BusSettings bus;              // the system bus unless a test points elsewhere
    std::string routeFile = "/proc/net/route";
    std::string interfaceFolder = "/sys/class/net";
    Duration kernelPoll = std::chrono::seconds(5);  // how often the kernel's view is read
};

// NetworkManager's global state (NMState) and the type of its primary connection as the
// reachability status: not reachable below "connected (global)" (a link to the local network
// alone reaches no server), else mobile for a modem
// ("gsm", "cdma", "wwan", "bluetooth") and Wi-Fi for everything else (a wired link reaches the
// network as Wi-Fi does).
ReachabilityStatus networkManagerStatus(std::uint32_t state, const std::string& primaryConnectionType);

// The kernel's view: the default route with the lowest metric in /proc/net/route's text, and
// its interface's kind ("wireless", "wwan" or "wired"); not reachable without a default route.
ReachabilityStatus kernelStatus(const std::string& routeText,
                                const std::function<std::string(const std::string& interface)>& kindOf);
// An interface's kind from /sys/class/net: "wireless" when it has a wireless or phy80211
// entry, "wwan" for modem names (wwan*, wwp*, ppp*, rmnet*), "wired" otherwise.
std::string interfaceKind(const std::string& interfaceFolder, const std::string& interface);

// Installs the monitor the settings name; `description` says what it follows ("simulated
// network", "NetworkManager", "the kernel's interfaces and routes"). False (and `error`) for an
// unknown backend. The monitor stays until another is installed.
bool installNetworkBackend(const NetworkSettings& settings, std::string& description, std::string& error);
// Stops the installed monitor (tests); the simulated network is left as the monitor set it.
void uninstallNetworkBackend();

}  // namespace platform::net
