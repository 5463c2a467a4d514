/*
 * Implements a one-shot request and answer handshake around a device command. A sender calls
 * startSendWait, which runs its start action and blocks on a condition variable, until another
 * thread ends the wait with notifyReceive or cancel. invokeSync_ guards every state change and the
 * response, and signal_ is the predicate that tells a real wake-up from a spurious one.
 * checkTimeout and dealInterrupt change the state without waking the waiter.
 */
#include "sdk/mx/model/NVInnerMessage.h"

#include "platform/core/Clock.h"

namespace mx {

NVInnerMessage::NVInnerMessage(std::shared_ptr<NVDeviceCommand> cmd, Callback callback)
    : request_(std::move(cmd)), callback_(std::move(callback)) {}

NVInnerMessage::NVInnerMessage(std::shared_ptr<NVDeviceCommand> cmd, Callback callback, long timeout)
    : request_(std::move(cmd)), timeout_(timeout - 2), callback_(std::move(callback)) {}

ResponsePtr NVInnerMessage::deviceResponse() const {
    std::lock_guard lock(invokeSync_);
    return deviceResponse_;
}

bool NVInnerMessage::startSendWait(const std::function<void()>& start, long timeoutSeconds) {
    std::unique_lock lock(invokeSync_);
    if (executingState_ != kNew) return false;
    if (start) start();
    executingState_ = kWaiting;
    platform::Clock& clock = platform::Clock::get();
    // The wait returns when signal_ is set or the deadline passes, and true is returned either
    // way, so the caller must read the outcome from the state.
    clock.waitUntil(lock, signalled_, clock.now() + std::chrono::seconds(timeoutSeconds), [this] { return signal_; });
    signal_ = false;
    return true;
}

void NVInnerMessage::notifyReceive(ResponsePtr response) {
    std::lock_guard lock(invokeSync_);
    if (executingState_ != kWaiting) return;
    deviceResponse_ = std::move(response);
    executingState_ = kAnswered;
    signal_ = true;
    signalled_.notify_all();
}

void NVInnerMessage::cancel() {
    bool callBack = false;
    {
        std::lock_guard lock(invokeSync_);
        int state = executingState_;
        if (state != kWaiting && state != kNew) return;
        deviceResponse_ = std::make_shared<NVCancelResponse>();
        executingState_ = kCancelled;
        if (state == kWaiting) {
            signal_ = true;
            signalled_.notify_all();
        } else {
            callBack = true;
        }
    }
    // Outside the state lock, so a callback may look at the message.
    if (callBack) doResponseBack();
}

void NVInnerMessage::checkTimeout() {
    std::lock_guard lock(invokeSync_);
    if (executingState_ == kWaiting) executingState_ = kTimedOut;
}

void NVInnerMessage::dealInterrupt(ErrorPtr error) {
    std::lock_guard lock(invokeSync_);
    deviceResponse_ = NVInterruptResponse::initWithError(std::move(error));
    executingState_ = kInterrupted;
}

void NVInnerMessage::doResponseBack() {
    Callback callback;
    {
        std::lock_guard lock(callbackLock_);
        // The callback is swapped out under callbackLock_, so concurrent callers run it at most
        // once, and it then runs without any lock held.
        callback.swap(callback_);
    }
    if (callback) callback(*this);
}

}  // namespace mx
