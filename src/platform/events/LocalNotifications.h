// Local notifications: the application registers the kinds it may show, schedules
// notifications with a fire date, and each one fires on the main loop when the clock reaches
// its date (under the virtual clock, when a test runs the loop that far). A fired
// notification leaves the scheduled list, joins the delivered list and goes to the handler.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Clock.h"

namespace platform {
class Timer;
}

namespace platform::events {

// Kinds of user notification (bit values of the platform's type mask).
enum NotificationType : int {
    kNotificationTypeBadge = 1 << 0,
    kNotificationTypeSound = 1 << 1,
    kNotificationTypeAlert = 1 << 2,
};

inline constexpr const char* kDefaultSoundName = "default";

struct LocalNotification {
    WallTime fireDate;
    std::string alertBody;
    std::string soundName;  // kDefaultSoundName for the default sound, empty for none
    nlohmann::ordered_json userInfo;
};

class LocalNotifications {
  public:
    using Handler = std::function<void(const LocalNotification&)>;

    static LocalNotifications& shared();

    LocalNotifications();
    ~LocalNotifications();
    LocalNotifications(const LocalNotifications&) = delete;
    LocalNotifications& operator=(const LocalNotifications&) = delete;

    // Records the kinds the user is asked to allow (a mask of NotificationType).
    void registerUserNotificationSettings(int types);
    // The older registration for remote notifications, recorded the same way.
    void registerForRemoteNotificationTypes(int types);
    int registeredTypes() const;
    int remoteNotificationTypes() const;

    // Schedules on the main loop; a date in the past fires on the loop's next turn.
    void scheduleLocalNotification(LocalNotification notification);
    std::vector<LocalNotification> scheduledLocalNotifications() const;
    void cancelAllLocalNotifications();

    // Called on the main loop for each notification that fires.
    void setHandler(Handler handler);
    // Shows each fired notification outside the application too (the desktop's notification
    // service); none by default.
    void setPresenter(Handler presenter);
    std::vector<LocalNotification> deliveredNotifications() const;

    // Back to a fresh state: nothing registered, scheduled or delivered (tests).
    void reset();

  private:
    struct Pending {
        std::uint64_t id;
        LocalNotification notification;
        std::shared_ptr<Timer> timer;
    };
    void fire(std::uint64_t id);

    mutable std::mutex mutex_;
    int types_ = 0;
    int remoteTypes_ = 0;
    std::uint64_t nextId_ = 1;
    std::vector<Pending> pending_;
    std::vector<LocalNotification> delivered_;
    Handler handler_;
    Handler presenter_;
};

}  // namespace platform::events
