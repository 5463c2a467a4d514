/*
 * Blocks the waiting thread in a WaitLoop until invoke() ends it. The timed wait also schedules a
 * one-shot timer whose callback is invoke() itself. waitLock_ makes a second thread's wait block
 * until the first wait returns.
 */
#include "sdk/mx/link/NVRunLoopWaiter.h"

#include <chrono>

#include "platform/core/RunLoop.h"
#include "platform/core/Timer.h"

namespace mx {

NVRunLoopWaiter::~NVRunLoopWaiter() {
    std::lock_guard lock(timerMutex_);
    if (timer_) timer_->invalidate();
}

void NVRunLoopWaiter::wait() {
    std::lock_guard lock(waitLock_);
    isWaiting_.store(true);
    loop_.run();
}

void NVRunLoopWaiter::wait(double seconds) {
    {
        std::lock_guard lock(timerMutex_);
        // The timer is scheduled only while the loop has not ended.
        if (!loop_.ended()) {
            const auto interval =
                std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(seconds));
            timer_ = platform::Timer::scheduled(platform::RunLoop::current(), interval, false,
                                                [this](platform::Timer&) { invoke(); });
        }
    }
    wait();
}

void NVRunLoopWaiter::invoke() {
    isWaiting_.store(false);
    std::shared_ptr<platform::Timer> timer;
    {
        std::lock_guard lock(timerMutex_);
        // Taking the timer out under the lock lets the time-out path and an explicit invoke() race
        // without both invalidating one timer.
        timer.swap(timer_);
    }
    if (timer) timer->invalidate();
    loop_.end();
}

void NVWaiterObject::wait() {
    std::lock_guard lock(waitLock_);
    isWaiting_.store(true);
    loop_.run();
    // Unlike NVRunLoopWaiter::wait(), this clears the flag again once the loop returns.
    isWaiting_.store(false);
}

void NVWaiterObject::invoke() {
    isWaiting_.store(false);
    loop_.end();
}

}  // namespace mx
