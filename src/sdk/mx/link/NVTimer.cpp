/*
 * Runs an action on a detached worker thread of its own, either once after a delay or at once and
 * then after each sleep of the interval. Each fire() takes a fresh run number from a process-wide
 * counter and stores it in generation_. A worker keeps running, and may clear the timer's state,
 * only while its number still matches, so a superseded worker ends quietly. The settings and the
 * worker id are shared under mutex_, and the setters must run before fire(), as schedule() does.
 */
#include "sdk/mx/link/NVTimer.h"

#include <chrono>

#include "platform/core/Clock.h"
#include "platform/core/Queue.h"

namespace mx {

std::shared_ptr<NVTimer> NVTimer::scheduledTimerWithTimeInterval(double interval, std::weak_ptr<void> target,
                                                                 Action action, std::any userInfo, bool repeats) {
    auto timer = std::make_shared<NVTimer>();
    // The timer is already owned by a shared_ptr here, which fire() needs for shared_from_this().
    schedule(*timer, interval, std::move(target), std::move(action), std::move(userInfo), repeats);
    return timer;
}

void NVTimer::schedule(NVTimer& timer, double interval, std::weak_ptr<void> target, Action action, std::any userInfo,
                       bool repeats) {
    timer.setIsRepeat(repeats);
    timer.setTimeInterval(interval);
    timer.setTarget(std::move(target));
    timer.setAction(std::move(action));
    timer.setUserInfo(std::move(userInfo));
    // Fired last, so the new worker reads the interval, action and user info just set.
    timer.fire();
}

void NVTimer::fire() {
    // A run in progress has its generation set to 0 and its settings dropped, so its worker stops
    // at its next check.
    if (isValid()) invalidate();
    static std::atomic<std::uint64_t> runs{0};
    // Adding 1 makes the first run 1 and keeps every run number apart from 0, which means "no
    // run".
    const std::uint64_t generation = runs.fetch_add(1) + 1;
    generation_.store(generation);
    isValid_.store(true);
    // Requires shared ownership, and the lambda's copy keeps the timer alive until run() returns,
    // even after every caller has dropped it.
    auto self = shared_from_this();
    platform::startThread("mx-timer", [self, generation] { self->run(generation); }).detach();
}

void NVTimer::invalidate() {
    std::lock_guard lock(mutex_);
    generation_.store(0);
    isValid_.store(false);
    target_.reset();
    action_ = nullptr;
    userInfo_.reset();
    worker_ = {};
}

std::thread::id NVTimer::workerThread() const {
    std::lock_guard lock(mutex_);
    return worker_;
}

void NVTimer::stopThread(std::thread::id thread) {
    {
        std::lock_guard lock(mutex_);
        // An empty id, or a thread other than the current worker, leaves the timer alone; the lock
        // is released first because invalidate() takes the same non-recursive mutex.
        if (thread == std::thread::id{} || thread != worker_) return;
    }
    invalidate();
}

bool NVTimer::current(std::uint64_t generation) const { return isValid() && generation_.load() == generation; }

void NVTimer::run(std::uint64_t generation) {
    {
        std::lock_guard lock(mutex_);
        // Only a still-current run records its thread, so a superseded worker cannot overwrite a
        // later run's id.
        if (generation_.load() == generation) worker_ = std::this_thread::get_id();
    }
    platform::Clock& clock = platform::Clock::get();
    auto interval = [this] {
        // Read again before each sleep, so a setTimeInterval during a repeating run applies from
        // the next sleep; 0.25 becomes 250 ms.
        return std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(timeInterval()));
    };
    // Runs the action when the run is still current and the target answers; false otherwise.
    auto runAction = [this, generation] {
        Action action;
        std::any userInfo;
        {
            std::lock_guard lock(mutex_);
            // The action and user info are copied under the lock and called after it is released,
            // so the action may call invalidate() or stopThread() without deadlocking.
            if (!current(generation) || target_.expired() || !action_) return false;
            action = action_;
            userInfo = userInfo_;
        }
        action(userInfo);
        return true;
    };
    auto end = [this, generation] {
        std::lock_guard lock(mutex_);
        if (generation_.load() != generation) return;  // a later run owns the timer now
        generation_.store(0);
        isValid_.store(false);
        target_.reset();
        action_ = nullptr;
        userInfo_.reset();
        worker_ = {};
    };

    // A one-shot run sleeps first and then acts once; a repeating run with interval 1.0 acts at
    // about 0 s, 1 s, 2 s, and so on.
    if (!isRepeat()) {
        clock.sleepFor(interval());
        runAction();
        end();
        return;
    }
    while (current(generation)) {
        // Stops once the target has expired or the action is gone.
        if (!runAction()) break;
        clock.sleepFor(interval());
    }
    end();
}

double NVTimer::timeInterval() const {
    std::lock_guard lock(mutex_);
    return timeInterval_;
}

void NVTimer::setTimeInterval(double seconds) {
    std::lock_guard lock(mutex_);
    timeInterval_ = seconds;
}

bool NVTimer::isRepeat() const {
    std::lock_guard lock(mutex_);
    return isRepeat_;
}

void NVTimer::setIsRepeat(bool repeat) {
    std::lock_guard lock(mutex_);
    isRepeat_ = repeat;
}

void NVTimer::setTarget(std::weak_ptr<void> target) {
    std::lock_guard lock(mutex_);
    target_ = std::move(target);
}

void NVTimer::setAction(Action action) {
    std::lock_guard lock(mutex_);
    action_ = std::move(action);
}

void NVTimer::setUserInfo(std::any userInfo) {
    std::lock_guard lock(mutex_);
    userInfo_ = std::move(userInfo);
}

}  // namespace mx
