/*
 * Waits for one bus event on a run loop. startWait clears the closed flag and runs the loop under
 * the lock. onEvent stores the event and its error, marks the holder closed and ends the loop.
 */
#include "sdk/mx/link/NVEventHolder.h"

#include "sdk/mx/event/DeviceEvents.h"

namespace mx {

void NVEventHolder::startWait(ErrorPtr* err) {
    isClosed_.store(false);
    std::lock_guard lock(lock_);
    loop_.run();
    if (err) *err = err_;
}

void NVEventHolder::onEvent(const EventPtr& event) {
    std::lock_guard lock(lock_);
    event_ = event;
    isClosed_.store(true);
    if (!event) {
        // A missing event still ends the wait, but as an error, so the waiter sees a failure
        // rather than no error.
        err_ = makeError("", 1);
    } else if (auto process = std::dynamic_pointer_cast<NVAbstractProcessDeviceEvent>(event)) {
        err_ = process->error();
    } else {
        err_ = nullptr;
    }
    loop_.end();
}

PerformHandler NVEventHolder::performHandler() const { return PerformHandler(platform::RunLoop::currentHandle()); }

EventPtr NVEventHolder::event() const {
    std::lock_guard lock(lock_);
    return event_;
}

}  // namespace mx
