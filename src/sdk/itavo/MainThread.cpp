#include "sdk/itavo/MainThread.h"

#include <atomic>
#include <future>
#include <memory>

#include "platform/core/Activity.h"
#include "platform/core/RunLoop.h"

namespace itavo {

void onMain(bool wait, std::function<void()> task, bool fromQueueTask) {
    if (platform::RunLoop::isMainThread()) {
        task();
        return;
    }
    if (!wait) {
        platform::postMain(std::move(task));
        return;
    }
    // The promise is kept by the posted task: dropped unrun, it breaks and the wait ends.
    auto done = std::make_shared<std::promise<void>>();
    auto counted = std::make_shared<std::atomic<bool>>(false);
    std::future<void> finished = done->get_future();
    platform::postMain([task = std::move(task), done, counted, fromQueueTask] {
        task();
        if (fromQueueTask) {
            platform::Activity::enter();
            counted->store(true);
        }
        done->set_value();
    });
    // A queue task's work stops counting as in flight while it waits: a main thread asleep on
    // the clock runs the task only once its own time comes, so the wait must not hold the
    // clock. The task counts the caller's work again before it lets the caller go.
    if (!fromQueueTask) {
        finished.wait();
        return;
    }
    platform::Activity::leave();
    finished.wait();
    if (!counted->load()) platform::Activity::enter();
}

}  // namespace itavo
