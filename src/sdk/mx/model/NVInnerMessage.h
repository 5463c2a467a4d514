// A command waiting for its answer: a condition object with the states new, cancelled,
// waiting, answered, timed out and interrupted. Kept for the message queue of the worker
// kernel; the link engine waits on its own requests instead.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "sdk/mx/model/NVDeviceCommand.h"
#include "sdk/mx/model/NVDeviceResponse.h"

namespace mx {

class NVInnerMessage {
  public:
    enum State : int { kNew = 0, kCancelled = 1, kWaiting = 2, kAnswered = 3, kTimedOut = 4, kInterrupted = 5 };
    using Callback = std::function<void(NVInnerMessage&)>;

    NVInnerMessage(std::shared_ptr<NVDeviceCommand> cmd, Callback callback);
    // `timeout` in seconds; the message keeps two seconds less.
    NVInnerMessage(std::shared_ptr<NVDeviceCommand> cmd, Callback callback, long timeout);
    NVInnerMessage(const NVInnerMessage&) = delete;
    NVInnerMessage& operator=(const NVInnerMessage&) = delete;

    long timeout() const { return timeout_; }
    const std::shared_ptr<NVDeviceCommand>& request() const { return request_; }
    ResponsePtr deviceResponse() const;
    int executingState() const { return executingState_.load(); }

    // Only in state new: runs `start`, moves to waiting and waits until answered, cancelled or
    // `timeoutSeconds` of clock time have passed. Returns false in any other state.
    bool startSendWait(const std::function<void()>& start, long timeoutSeconds);
    // Only while waiting: keeps the answer and wakes the waiter.
    void notifyReceive(ResponsePtr response);
    // While waiting: a cancel response, state cancelled, and the waiter wakes. When new: the
    // same, then the callback. Otherwise nothing.
    void cancel();
    // While waiting: state timed out (the waiter is not woken).
    void checkTimeout();
    // In any state: an interrupt response with `error`, state interrupted (no wake-up).
    void dealInterrupt(ErrorPtr error);
    // Calls the callback once, if one is set, and drops it.
    void doResponseBack();

  private:
    std::shared_ptr<NVDeviceCommand> request_;
    long timeout_ = 0;
    std::atomic<int> executingState_{kNew};

    mutable std::mutex invokeSync_;  // guards the state changes and deviceResponse_
    std::condition_variable signalled_;
    bool signal_ = false;
    ResponsePtr deviceResponse_;

    std::mutex callbackLock_;
    Callback callback_;
};

}  // namespace mx
