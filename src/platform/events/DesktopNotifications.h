// Local notifications on the desktop (section "notifications" of mpos.json): with the backend
// "desktop", each notification that fires is also shown by the session's notification service
// (org.freedesktop.Notifications: Notify with the application's display name and the alert's
// text, and the "desktop-entry" hint naming the application's .desktop file; no sound when the
// notification has none). A service that is absent or refuses leaves the
// notifications inside the application, with one log line.
#pragma once

#include <string>

#include "platform/dbus/Bus.h"

namespace platform::events {

struct NotificationSettings {
    std::string backend = "simulated";                  // "simulated" or "desktop"
    dbus::BusSettings bus{dbus::BusKind::session, ""};  // the session bus unless a test points elsewhere
    std::string appName = "mpos";                       // the name the desktop shows for the application
    std::string desktopEntry = "mpos";                  // the application's <desktopEntry>.desktop file
};

// Installs the presenter the settings name on LocalNotifications::shared(); `description` says
// where notifications show. False (and `error`) for an unknown backend.
bool installNotificationBackend(const NotificationSettings& settings, std::string& description, std::string& error);

}  // namespace platform::events
