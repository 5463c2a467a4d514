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
    std::lock_guard lock(mutex_);
    loop_.reset();
}

void WaitLoop::end() {
    std::shared_ptr<platform::RunLoop> loop;
    {
        std::lock_guard lock(mutex_);
        ended_.store(true);
        loop = loop_.lock();
    }
    // A task wakes the loop; the waiter sees the flag once it has run.
    if (loop) loop->post([] {});
}

}  // namespace mx::detail
