// Backends of the device's services, chosen in the configuration.
#include "DeviceServices.h"

#include <iostream>

#include "platform/ble/BluezRadio.h"
#include "platform/ble/Radio.h"
#include "platform/device/Fprintd.h"
#include "platform/device/GeoClue.h"
#include "platform/events/DesktopNotifications.h"
#include "platform/net/NetworkMonitor.h"
#include "platform/store/Bundle.h"

namespace mpos {

// Installs the services in a fixed order: BLE, network, notifications, biometrics, location. It
// returns false at the first that fails, leaving the later ones uninstalled.
bool installDeviceServices(const app::AppConfig& config, std::ostream& out) {
    // A key that is absent or is not a text gives `fallback`, so a malformed value quietly turns
    // into the default rather than an error.
    auto text = [&](const char* section, const char* key, const std::string& fallback) {
        const auto& s = config.section(section);
        auto it = s.find(key);
        return it != s.end() && it->is_string() ? it->get<std::string>() : fallback;
    };
    std::string error, description;
    // Prints the last installer's reason to standard error, not to `out`, and returns false for
    // the caller.
    auto refuse = [&] {
        std::cerr << "mpos run: " << error << "\n";
        return false;
    };

    platform::ble::BackendSettings ble;
    ble.backend = text("ble", "backend", "simulated");
    ble.adapter = text("ble", "adapter", "hci0");
    if (!platform::ble::installBackend(ble, error)) return refuse();
    // The radio's own name is printed, so the line shows the backend actually installed, not the
    // configured text.
    out << "BLE: " << platform::ble::Radio::current()->name() << "\n";

    platform::net::NetworkSettings network;
    network.backend = text("network", "backend", "simulated");
    if (!platform::net::installNetworkBackend(network, description, error)) return refuse();
    out << "network: " << description << "\n";

    // The application's .desktop file: GeoClue's agent decides on it, and the desktop finds the
    // notifications' icon and settings by it.
    const std::string desktopId = text("location", "desktopId", "mpos");

    platform::events::NotificationSettings notifications;
    notifications.backend = text("notifications", "backend", "simulated");
    notifications.appName = platform::store::Bundle::main().infoString("CFBundleDisplayName");
    // An empty display name falls back to "mpos".
    if (notifications.appName.empty()) notifications.appName = "mpos";
    notifications.desktopEntry = desktopId;
    if (!platform::events::installNotificationBackend(notifications, description, error)) return refuse();
    out << "notifications: " << description << "\n";

    platform::device::BiometricSettings biometrics;
    biometrics.backend = text("biometrics", "backend", "simulated");
    if (!platform::device::installBiometricsBackend(biometrics, description, error)) return refuse();
    out << "biometrics: " << description << "\n";

    platform::device::LocationSettings location;
    location.backend = text("location", "backend", "simulated");
    // The location backend gets the same desktop id as the notifications, both read from the
    // location section.
    location.desktopId = desktopId;
    if (!platform::device::installLocationBackend(location, description, error)) return refuse();
    out << "location: " << description << "\n";
    return true;
}

}  // namespace mpos
