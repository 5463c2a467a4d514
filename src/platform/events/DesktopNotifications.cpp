// Fired notifications shown by the desktop's notification service.
#include "platform/events/DesktopNotifications.h"

#include <atomic>
#include <map>
#include <memory>
#include <vector>

#include "platform/events/LocalNotifications.h"
#include "platform/log/Log.h"

namespace platform::events {
namespace {

// The service name, also used below as the interface name for both method calls.
constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr auto kCallTimeout = std::chrono::seconds(10);

// Holds one bus and the two names sent with every Notify; they are fixed at construction.
class DesktopPresenter {
  public:
    DesktopPresenter(std::shared_ptr<dbus::Bus> bus, std::string appName, std::string desktopEntry)
        : bus_(std::move(bus)), appName_(std::move(appName)), desktopEntry_(std::move(desktopEntry)) {}

    // Says once which service shows the notifications, or that none does.
    void introduce() {
        auto call = bus_->methodCall(kService, kPath, kService, "GetServerInformation");
        // The reply callback captures nothing, so it does not depend on the presenter still
        // existing. A reply carries name, vendor, version and spec version in that order; only
        // name and version are logged.
        bus_->callAsync(call, kCallTimeout, [](sdbus::MethodReply& reply, const std::optional<dbus::CallError>& error) {
            if (error) {
                log::warning("notifications") << "the desktop's notification service is not available ("
                                              << error->text() << "): notifications stay in the application";
                return;
            }
            std::string name, vendor, version, specVersion;
            reply >> name >> vendor >> version >> specVersion;
            log::info("notifications") << "shown by " << name << " " << version;
        });
    }

    void show(const LocalNotification& notification) {
        auto use = bus_->use();
        if (!use) return;  // the bus is closing: the notification stays in the application
        auto call = bus_->methodCall(kService, kPath, kService, "Notify");
        std::map<std::string, sdbus::Variant> hints;
        // The desktop finds the application's icon and its notification settings by its entry.
        if (!desktopEntry_.empty()) hints["desktop-entry"] = sdbus::Variant(desktopEntry_);
        // Only an empty soundName asks the service for silence. Any other name, "default"
        // included, leaves the sound to the service.
        if (notification.soundName.empty()) hints["suppress-sound"] = sdbus::Variant(true);
        // Notify arguments in order: app name; replaces-id 0, meaning a new notification; no icon;
        // the app name as summary; alertBody as body; no actions; the hints; and expiry -1, which
        // leaves the timeout to the service.
        call << appName_ << std::uint32_t(0) << std::string() << appName_ << notification.alertBody
             << std::vector<std::string>() << hints << std::int32_t(-1);
        // The callback holds its own copy of the shared flag, so the flag stays alive if the reply
        // arrives after the presenter is gone.
        auto failing = failing_;
        bus_->callAsync(
            call, kCallTimeout, [failing](sdbus::MethodReply&, const std::optional<dbus::CallError>& error) {
                // One line when showing starts to fail, not one per notification.
                if (!error) {
                    // A success clears the flag, so fail, fail, succeed, fail logs two warnings.
                    failing->store(false);
                } else if (!failing->exchange(true)) {
                    log::warning("notifications") << "the desktop did not show a notification (" << error->text()
                                                  << "): notifications stay in the application";
                }
            });
    }

  private:
    std::shared_ptr<dbus::Bus> bus_;
    std::string appName_;
    std::string desktopEntry_;
    // True from the first failed Notify until the next success. It is shared with reply callbacks
    // that are still pending.
    std::shared_ptr<std::atomic<bool>> failing_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace

bool installNotificationBackend(const NotificationSettings& settings, std::string& description, std::string& error) {
    auto& center = LocalNotifications::shared();
    if (settings.backend == "simulated") {
        // Switching to simulated drops any presenter installed earlier.
        center.setPresenter(nullptr);
        description = "in the application only";
        return true;
    }
    if (settings.backend != "desktop") {
        error = "unknown notifications backend \"" + settings.backend + "\" (simulated or desktop)";
        return false;
    }
    std::string why;
    // A bus that cannot be opened is not an error. The function still returns true, and
    // notifications stay in the application.
    auto bus = dbus::Bus::open(settings.bus, why);
    if (!bus) {
        log::warning("notifications") << "no session bus (" << why << "): notifications stay in the application";
        center.setPresenter(nullptr);
        description = "in the application only (no session bus)";
        return true;
    }
    // The presenter is owned by the lambda installed on the centre and lives until setPresenter
    // replaces that lambda.
    auto presenter = std::make_shared<DesktopPresenter>(std::move(bus), settings.appName, settings.desktopEntry);
    presenter->introduce();
    center.setPresenter([presenter](const LocalNotification& n) { presenter->show(n); });
    description = "the desktop's notification service";
    return true;
}

}  // namespace platform::events
