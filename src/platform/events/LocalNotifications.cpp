/*
 * Gives each scheduled notification an id and a one-shot main-loop timer that calls fire with that
 * id. fire moves the notification from pending_ to delivered_, then calls the handler and the
 * presenter outside the lock. Cancelling empties pending_ and invalidates the timers, and fire
 * ignores any id it no longer finds.
 */
#include "platform/events/LocalNotifications.h"

#include <algorithm>

#include "platform/core/RunLoop.h"
#include "platform/core/Timer.h"

namespace platform::events {

LocalNotifications& LocalNotifications::shared() {
    // The instance is never deleted, so the shared centre and its timers' `this` survive static
    // tear-down.
    static LocalNotifications* instance = new LocalNotifications;
    return *instance;
}

LocalNotifications::LocalNotifications() = default;

LocalNotifications::~LocalNotifications() { cancelAllLocalNotifications(); }

void LocalNotifications::registerUserNotificationSettings(int types) {
    std::lock_guard lock(mutex_);
    types_ = types;
}

void LocalNotifications::registerForRemoteNotificationTypes(int types) {
    std::lock_guard lock(mutex_);
    remoteTypes_ = types;
}

int LocalNotifications::registeredTypes() const {
    std::lock_guard lock(mutex_);
    return types_;
}

int LocalNotifications::remoteNotificationTypes() const {
    std::lock_guard lock(mutex_);
    return remoteTypes_;
}

void LocalNotifications::scheduleLocalNotification(LocalNotification notification) {
    // Negative delays clamp to zero: a fireDate 5 s in the past gives delay 0. The clock is read
    // before taking the lock.
    Duration delay = std::max<Duration>(Duration::zero(), notification.fireDate - wallNow());
    std::lock_guard lock(mutex_);
    // Ids start at 1 and only grow, so a later schedule never reuses a cancelled notification's
    // id.
    std::uint64_t id = nextId_++;
    // The timer is invalidated before this object goes away, so `this` stays valid in it.
    auto timer = Timer::scheduled(RunLoop::main(), delay, false, [this, id](Timer&) { fire(id); });
    pending_.push_back(Pending{id, std::move(notification), std::move(timer)});
}

std::vector<LocalNotification> LocalNotifications::scheduledLocalNotifications() const {
    std::lock_guard lock(mutex_);
    std::vector<LocalNotification> out;
    for (const Pending& p : pending_) out.push_back(p.notification);
    return out;
}

void LocalNotifications::cancelAllLocalNotifications() {
    std::vector<Pending> cancelled;
    {
        std::lock_guard lock(mutex_);
        cancelled.swap(pending_);
    }
    // Timers are invalidated after the lock is released. A timer that still fires finds no entry,
    // and fire returns early.
    for (Pending& p : cancelled) p.timer->invalidate();
}

void LocalNotifications::setHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

void LocalNotifications::setPresenter(Handler presenter) {
    std::lock_guard lock(mutex_);
    presenter_ = std::move(presenter);
}

std::vector<LocalNotification> LocalNotifications::deliveredNotifications() const {
    std::lock_guard lock(mutex_);
    return delivered_;
}

void LocalNotifications::reset() {
    cancelAllLocalNotifications();
    std::lock_guard lock(mutex_);
    types_ = 0;
    remoteTypes_ = 0;
    delivered_.clear();
    // presenter_ and nextId_ are kept, so a desktop presenter stays installed across a reset.
    handler_ = nullptr;
}

void LocalNotifications::fire(std::uint64_t id) {
    LocalNotification fired;
    Handler handler;
    Handler presenter;
    {
        std::lock_guard lock(mutex_);
        auto found = std::find_if(pending_.begin(), pending_.end(), [id](const Pending& p) { return p.id == id; });
        // The notification was cancelled or has already fired: nothing is delivered.
        if (found == pending_.end()) return;
        fired = std::move(found->notification);
        pending_.erase(found);
        delivered_.push_back(fired);
        handler = handler_;
        presenter = presenter_;
    }
    // Both calls run outside the lock, so either may schedule or cancel notifications. The handler
    // is called before the presenter.
    if (handler) handler(fired);
    if (presenter) presenter(fired);
}

}  // namespace platform::events
