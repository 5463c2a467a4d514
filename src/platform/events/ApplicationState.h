// Where the application stands on the desktop, as the default notification centre tells it: the
// window backend posts these on the main thread, and the services that follow the desktop's own
// settings observe them.
#pragma once

namespace platform::events {

// The application's window came back to the front after another window had it: the person may
// come from the desktop's settings. Never posted for the first time the window takes the front.
inline constexpr const char* kApplicationWillEnterForegroundNotification =
    "UIApplicationWillEnterForegroundNotification";

}  // namespace platform::events
