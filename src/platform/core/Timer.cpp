// Timers on run loops.
#include "platform/core/Timer.h"

#include "platform/core/RunLoop.h"

#include <algorithm>

namespace platform {

Timer::Timer(RunLoop* loop, Duration interval, bool repeats, Callback callback)
    // A repeating timer fires at most every 0.1 ms, so a zero interval cannot spin a loop.
    : loop_(loop),
      interval_(repeats ? std::max<Duration>(interval, std::chrono::microseconds(100)) : interval),
      repeats_(repeats),
      callback_(std::move(callback)) {}

Timer::~Timer() = default;

std::shared_ptr<Timer> Timer::scheduled(RunLoop& loop, Duration interval, bool repeats, Callback callback) {
    std::shared_ptr<Timer> timer(new Timer(&loop, interval, repeats, std::move(callback)));
    {
        std::lock_guard lock(loop.mutex_);
        // The date uses the interval as passed, not the clamped interval_: a repeating timer made
        // with a zero interval first fires at once, then every 100 µs after that.
        timer->fireDate_ = Clock::get().now() + interval;
        loop.addTimerLocked(timer);
        loop.cv_.notify_all();
    }
    return timer;
}

std::shared_ptr<Timer> Timer::scheduled(Duration interval, bool repeats, Callback callback) {
    return scheduled(RunLoop::current(), interval, repeats, std::move(callback));
}

void Timer::invalidate() {
    // Cleared before the lock is taken, so fire and firedByLoop stop at their isValid check even
    // while another thread holds the loop's mutex.
    valid_.store(false, std::memory_order_release);
    RunLoop* loop = loop_;
    if (!loop) return;
    {
        std::lock_guard lock(loop->mutex_);
        // inLoop_ is false once the loop has taken the timer out to fire it, so there is then
        // nothing to remove.
        if (inLoop_) loop->removeTimerLocked(this);
        loop->cv_.notify_all();
    }
}

Instant Timer::fireDate() const {
    if (!loop_) return fireDate_;
    std::lock_guard lock(loop_->mutex_);
    return fireDate_;
}

void Timer::setFireDate(Instant date) {
    RunLoop* loop = loop_;
    // An invalidated timer is never put back on its loop.
    if (!loop || !isValid()) return;
    {
        std::lock_guard lock(loop->mutex_);
        if (inLoop_) loop->removeTimerLocked(this);
        fireDate_ = date;
        // shared_from_this holds here because the constructor is private and scheduled always
        // wraps a new timer in a shared_ptr.
        loop->addTimerLocked(shared_from_this());
        loop->cv_.notify_all();
    }
}

void Timer::fire() {
    if (!isValid()) return;
    auto self = shared_from_this();  // the callback may drop the last outside reference
    callback_(*this);
    if (!repeats_) invalidate();
}

void Timer::firedByLoop(Instant now) {
    if (!isValid()) return;
    auto self = shared_from_this();
    callback_(*this);
    RunLoop* loop = loop_;
    if (!repeats_) {
        if (!loop) {
            valid_.store(false, std::memory_order_release);
            return;
        }
        std::lock_guard lock(loop->mutex_);
        // inLoop_ being true here means the callback called setFireDate, so the one-shot timer
        // stays valid.
        if (!inLoop_) valid_.store(false, std::memory_order_release);  // unless the callback re-armed it
        return;
    }
    if (!loop || !isValid()) return;
    {
        std::lock_guard lock(loop->mutex_);
        if (inLoop_) return;  // the callback moved the fire date itself
        // With an interval of 10 ms, a date of 100 ms and now at 135 ms, 110 is already past, so
        // the next date becomes 145; with now at 105, it stays 110.
        fireDate_ += interval_;
        if (fireDate_ <= now) fireDate_ = now + interval_;  // missed firings are skipped
        loop->addTimerLocked(self);
        loop->cv_.notify_all();
    }
}

}  // namespace platform
