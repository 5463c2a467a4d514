/*
 * The abort state is shared by the user's thread and the link under one mutex. beginExchange and
 * abort together decide whether a command is sent, and the controller is asked to stop only a
 * running exchange.
 */
#include "sdk/mx/model/NVDeviceCommand.h"

namespace mx {

void NVAbortableDeviceCommand::abort() {
    std::shared_ptr<NVAbortable> controller;
    {
        std::lock_guard lock(mutex_);
        if (isAbort_) return;
        isAbort_ = true;
        if (phase_ != Phase::running) return;
        controller = outAbortController_;
    }
    // The controller is called after the lock is released, so its abort may call back into this
    // command without blocking on the non-recursive mutex.
    if (controller) controller->abort();
}

bool NVAbortableDeviceCommand::beginExchange() {
    std::lock_guard lock(mutex_);
    // abort sets isAbort_ first, so a command aborted while still waiting is refused here and
    // never starts.
    if (isAbort_) return false;
    phase_ = Phase::running;
    return true;
}

void NVAbortableDeviceCommand::endExchange() {
    std::lock_guard lock(mutex_);
    phase_ = Phase::ended;
}

bool NVAbortableDeviceCommand::isAbort() const {
    std::lock_guard lock(mutex_);
    return isAbort_;
}

std::shared_ptr<NVAbortable> NVAbortableDeviceCommand::outAbortController() const {
    std::lock_guard lock(mutex_);
    return outAbortController_;
}

void NVAbortableDeviceCommand::setOutAbortController(std::shared_ptr<NVAbortable> controller) {
    std::lock_guard lock(mutex_);
    outAbortController_ = std::move(controller);
}

}  // namespace mx
