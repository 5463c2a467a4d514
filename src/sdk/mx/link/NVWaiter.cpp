#include "sdk/mx/link/NVWaiter.h"

#include <chrono>

#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"

namespace mx::detail {

void WaitLoop::run() {
    platform::RunLoop& loop = platform::RunLoop::current();
    {
        std::lock_guard lock(mutex_);
        loop_ = platform::RunLoop::currentHandle();
    }
    while (!ended()) {
        loop.waitForWork(platform::now() + std::chrono::hours(1));
        loop.drain();
    }
    {
        std::lock_guard lock(mutex_);
        loop_.reset();
    }
    // The wake-up end() posted may still be queued (an end from a timer of this loop, or one
    // that came as the wait ended): it goes now, so no task is left on a loop this thread may
    // never serve again (on a queue worker it would count as work in flight for good).
    loop.drain();
}

void WaitLoop::end() {
    // A task wakes the loop; the waiter sees the flag once it has run. Posted under the lock,
    // so a waiter that has stopped serving its loop has either dropped it or drains it after.
    std::lock_guard lock(mutex_);
    ended_.store(true);
    if (auto loop = loop_.lock()) loop->post([] {});
}

}  // namespace mx::detail
