// The network monitors: NetworkManager's properties, or the kernel's routing table.
#include "platform/net/NetworkMonitor.h"

#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/core/Queue.h"
#include "platform/core/Timer.h"
#include "platform/log/Log.h"

namespace platform::net {
namespace {

constexpr const char* kNetworkManager = "org.freedesktop.NetworkManager";
constexpr const char* kManagerPath = "/org/freedesktop/NetworkManager";
constexpr auto kCallTimeout = std::chrono::seconds(10);

// A missing or unreadable file yields an empty string, which kernelStatus reads as having no
// default route.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Follows NetworkManager while it is on the bus, the kernel otherwise.
class NetworkMonitor : public std::enable_shared_from_this<NetworkMonitor> {
  public:
    // busError_ holds the reason the bus could not be opened; the log line uses it when bus is
    // null.
    NetworkMonitor(NetworkSettings settings, std::shared_ptr<dbus::Bus> bus, std::string busError)
        : settings_(std::move(settings)),
          bus_(std::move(bus)),
          busError_(std::move(busError)),
          queue_(std::make_shared<SerialQueue>("net.monitor")) {}

    // The timer and the signal matches are dropped on the monitor's own queue, where they are
    // otherwise used, and the destructor waits for that. Callbacks already under way hold only
    // weak pointers and find nothing.
    ~NetworkMonitor() {
        queue_->sync([this] {
            if (poll_) poll_->invalidate();
            matches_.clear();
        });
    }

    void start() {
        // Without a bus, the monitor follows the kernel from the start and never asks
        // NetworkManager.
        if (!bus_) {
            queue_->async([this] { followKernel("no system bus (" + busError_ + ")"); });
            return;
        }
        std::weak_ptr<NetworkMonitor> weak = weak_from_this();
        auto queue = queue_;
        // onQueue moves a task onto the monitor's queue and runs it only while the monitor still
        // exists, so signal handlers never reach a destroyed monitor.
        auto onQueue = [weak, queue](std::function<void(NetworkMonitor&)> task) {
            queue->async([weak, task = std::move(task)] {
                if (auto self = weak.lock()) task(*self);
            });
        };
        queue_->async([this, onQueue] {
            try {
                matches_.push_back(bus_->addServiceMatch(
                    kNetworkManager,
                    std::string("interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',path='") +
                        kManagerPath + "'",
                    [onQueue](sdbus::Message& message) {
                        std::string interface;
                        std::map<std::string, sdbus::Variant> changed;
                        message >> interface >> changed;
                        // Only NetworkManager's own interface carries State and
                        // PrimaryConnectionType, and either may be missing from a given signal.
                        if (interface != kNetworkManager) return;
                        auto state = dbus::entry<std::uint32_t>(changed, "State");
                        auto type = dbus::entry<std::string>(changed, "PrimaryConnectionType");
                        onQueue([state, type](NetworkMonitor& self) { self.managerChanged(state, type); });
                    }));
                matches_.push_back(bus_->followService(kNetworkManager, [onQueue](bool present) {
                    onQueue([present](NetworkMonitor& self) {
                        self.present_ = present;
                        // A return to the bus means asking anew. A departure raises departures_,
                        // so an answer still on its way is dropped, and the kernel takes over
                        // until NetworkManager is back.
                        if (present) return self.askManager();
                        ++self.departures_;
                        self.followKernel(self.bus_->gone() ? "the system bus is gone" : "NetworkManager left the bus");
                    });
                }));
            } catch (const sdbus::Error& e) {
                // If the matches cannot be added, the monitor still asks NetworkManager once below
                // but hears of no later change.
                log::warning("network") << "NetworkManager's signals cannot be followed: " << e.getName();
            }
            askManager();
        });
    }

  private:
    // Reads NetworkManager's state. One question at a time: NetworkManager that comes up for the
    // question (started by the bus) is asked once; one that left while it was on its way is asked
    // again when it is back, and its old answer is not taken.
    void askManager() {
        if (asking_) return;
        asking_ = true;
        auto call = bus_->methodCall(kNetworkManager, kManagerPath, "org.freedesktop.DBus.Properties", "GetAll");
        call << std::string(kNetworkManager);
        std::weak_ptr<NetworkMonitor> weak = weak_from_this();
        auto queue = queue_;
        // departures_ is captured when the call is sent. Example: the call goes out with 2,
        // NetworkManager leaves (3) and comes back; the reply is then dropped and, since present_
        // is true, a fresh GetAll goes out.
        bus_->callAsync(
            call, kCallTimeout,
            [weak, queue, departures = departures_](sdbus::MethodReply& reply,
                                                    const std::optional<dbus::CallError>& error) {
                std::map<std::string, sdbus::Variant> properties;
                // The reply is decoded in the callback, and only the decoded map and the error are
                // carried onto the queue.
                if (!error) reply >> properties;
                queue->async([weak, error, properties, departures] {
                    auto self = weak.lock();
                    if (!self) return;
                    self->asking_ = false;
                    if (departures != self->departures_) {
                        if (self->present_) self->askManager();
                        return;
                    }
                    if (error) return self->followKernel("NetworkManager is not available (" + error->text() + ")");
                    self->useManager(properties);
                });
            });
    }

    // Stopping the poll is what turns managerChanged back on, since it ignores signals while poll_
    // is set.
    void useManager(const std::map<std::string, sdbus::Variant>& properties) {
        if (poll_) poll_->invalidate();
        poll_.reset();
        managerState_ = dbus::entry<std::uint32_t>(properties, "State").value_or(0);
        primaryType_ = dbus::entry<std::string>(properties, "PrimaryConnectionType").value_or("");
        log::info("network") << "following NetworkManager";
        publish(networkManagerStatus(managerState_, primaryType_));
    }

    // A signal carrying only one property keeps the last known value of the other.
    void managerChanged(std::optional<std::uint32_t> state, std::optional<std::string> type) {
        if (poll_) return;  // following the kernel
        if (state) managerState_ = *state;
        if (type) primaryType_ = *type;
        publish(networkManagerStatus(managerState_, primaryType_));
    }

    // One log line, then the kernel's view now and every poll.
    void followKernel(const std::string& why) {
        log::warning("network") << why << ": following the kernel's interfaces and default routes";
        readKernel();
        // Each call reads the kernel and logs, but the poll timer is created only once; a call
        // while already polling adds no second timer.
        if (poll_) return;
        std::weak_ptr<NetworkMonitor> weak = weak_from_this();
        // The timer repeats every kernelPoll and holds only a weak pointer, so it does not keep
        // the monitor alive.
        poll_ = Timer::scheduled(queue_->loop(), settings_.kernelPoll, true, [weak](Timer&) {
            if (auto self = weak.lock()) self->readKernel();
        });
    }

    void readKernel() {
        const std::string folder = settings_.interfaceFolder;
        publish(kernelStatus(readFile(settings_.routeFile),
                             [&](const std::string& interface) { return interfaceKind(folder, interface); }));
    }

    void publish(ReachabilityStatus status) { Reachability::setNetworkStatus(status); }

    const NetworkSettings settings_;
    std::shared_ptr<dbus::Bus> bus_;
    const std::string busError_;
    std::shared_ptr<SerialQueue> queue_;
    std::vector<sdbus::Slot> matches_;
    std::shared_ptr<Timer> poll_;
    std::uint32_t managerState_ = 0;
    std::string primaryType_;
    bool asking_ = false;           // a GetAll is on its way
    bool present_ = false;          // NetworkManager has come up on the bus, as last heard
    std::uint64_t departures_ = 0;  // how often NetworkManager left the bus
};

std::mutex gInstalledMutex;
std::shared_ptr<NetworkMonitor> gInstalled;

}  // namespace

ReachabilityStatus networkManagerStatus(std::uint32_t state, const std::string& primaryConnectionType) {
    // "Connected (site)" reaches the local network only; "connected (global)" reaches the internet.
    constexpr std::uint32_t kConnectedGlobal = 70;
    if (state < kConnectedGlobal) return ReachabilityStatus::NotReachable;
    // Modem-like connection types count as WWAN; every other type, wired included, counts as WiFi.
    for (const char* modem : {"gsm", "cdma", "wwan", "bluetooth"})
        if (primaryConnectionType == modem) return ReachabilityStatus::ReachableViaWWAN;
    return ReachabilityStatus::ReachableViaWiFi;
}

ReachabilityStatus kernelStatus(const std::string& routeText,
                                const std::function<std::string(const std::string& interface)>& kindOf) {
    // routeText is in the kernel's routing-table format: a header line, then one route per line,
    // with destination, flags and mask in hexadecimal.
    std::istringstream lines(routeText);
    std::string line;
    std::getline(lines, line);  // the column names
    std::string best;
    long bestMetric = std::numeric_limits<long>::max();
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string interface, destination, gateway, flags, refCount, use, metric, mask;
        if (!(fields >> interface >> destination >> gateway >> flags >> refCount >> use >> metric >> mask)) continue;
        // Bit 0x1 of the hexadecimal flags marks the route as up.
        const bool up = (std::strtoul(flags.c_str(), nullptr, 16) & 0x1) != 0;
        // Only default routes that are up count. Among them the lowest metric wins, and on a tie
        // the first one listed stays. Example: eth0 with metric 100 and wlan0 with metric 600 give
        // eth0.
        if (destination != "00000000" || mask != "00000000" || !up) continue;
        long m = std::strtol(metric.c_str(), nullptr, 10);
        if (m < bestMetric) {
            bestMetric = m;
            best = interface;
        }
    }
    if (best.empty()) return ReachabilityStatus::NotReachable;
    // Only the "wwan" kind is told apart here; "wireless" and "wired" both give ReachableViaWiFi.
    return kindOf(best) == "wwan" ? ReachabilityStatus::ReachableViaWWAN : ReachabilityStatus::ReachableViaWiFi;
}

std::string interfaceKind(const std::string& interfaceFolder, const std::string& interface) {
    namespace fs = std::filesystem;
    std::error_code ignored;
    const fs::path dir = fs::path(interfaceFolder) / interface;
    // A wireless or phy80211 entry in the interface's folder marks Wi-Fi, and it is checked before
    // the name prefixes.
    if (fs::exists(dir / "wireless", ignored) || fs::exists(dir / "phy80211", ignored)) return "wireless";
    // rfind(prefix, 0) == 0 tests for a prefix: wwan0 and ppp0 match, eth0 does not.
    for (const char* prefix : {"wwan", "wwp", "ppp", "rmnet"})
        if (interface.rfind(prefix, 0) == 0) return "wwan";
    return "wired";
}

bool installNetworkBackend(const NetworkSettings& settings, std::string& description, std::string& error) {
    // The simulated backend removes any installed monitor and installs none.
    if (settings.backend == "simulated") {
        uninstallNetworkBackend();
        description = "simulated network";
        return true;
    }
    if (settings.backend != "networkmanager") {
        error = "unknown network backend \"" + settings.backend + "\" (simulated or networkmanager)";
        return false;
    }
    std::string why;
    auto bus = dbus::Bus::open(settings.bus, why);
    // The monitor is made even without a bus; start then follows the kernel and logs why the bus
    // could not be opened.
    auto monitor = std::make_shared<NetworkMonitor>(settings, bus, why);
    if (!bus) {
        // No system bus at all: the kernel is all there is.
        description = "the kernel's interfaces and routes";
    } else {
        description = "NetworkManager (the kernel's interfaces and routes without it)";
    }
    {
        std::lock_guard lock(gInstalledMutex);
        gInstalled = monitor;
    }
    monitor->start();
    return true;
}

void uninstallNetworkBackend() {
    // The monitor is moved out under the lock and destroyed when old leaves scope, after the lock
    // is released, so its destructor's wait on its queue does not hold gInstalledMutex.
    std::shared_ptr<NetworkMonitor> old;
    {
        std::lock_guard lock(gInstalledMutex);
        old.swap(gInstalled);
    }
}

}  // namespace platform::net
