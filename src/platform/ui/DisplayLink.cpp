#include "platform/ui/DisplayLink.h"

#include "platform/core/RunLoop.h"
#include "platform/core/Timer.h"

namespace platform::ui {

std::shared_ptr<DisplayLink> DisplayLink::create(std::function<void()> callback) {
    return std::shared_ptr<DisplayLink>(new DisplayLink(std::move(callback)));
}

DisplayLink::~DisplayLink() { invalidate(); }

void DisplayLink::addToRunLoop(RunLoop& loop) {
    if (invalidated_ || timer_) return;
    // The timer holds the callback (not the link), so a link dropped without an invalidate
    // still stops in its destructor.
    auto callback = callback_;
    long* frames = &frames_;
    timer_ = Timer::scheduled(loop, kFrameInterval, true, [callback, frames](Timer&) {
        ++*frames;
        if (callback) callback();
    });
}

void DisplayLink::invalidate() {
    invalidated_ = true;
    if (timer_) timer_->invalidate();
    timer_.reset();
    callback_ = nullptr;
}

bool DisplayLink::isRunning() const { return timer_ && timer_->isValid(); }

}  // namespace platform::ui
