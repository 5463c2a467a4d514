#include "sdk/itavo/MainThread.h"

#include <future>
#include <memory>

#include "platform/core/RunLoop.h"

namespace itavo {

void onMain(bool wait, std::function<void()> task) {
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
    std::future<void> finished = done->get_future();
    platform::postMain([task = std::move(task), done] {
        task();
        done->set_value();
    });
    finished.wait();
}

}  // namespace itavo
