// The command worker kernel: a second way of running commands beside the executor's direct
// one. It takes queued command messages one at a time (newest first), waits for each within
// its time-out, sends the abort command of one that timed out or was cancelled, watches the
// link with touch queries while idle, and destroys its executor when it stops: after a cancel
// that could not be sent, after three failed touches, or when cancelled.
//
// The kernel blocks the thread that runs it; cancel() may come from any thread and takes
// effect at the next turn. Nothing in the application creates one.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "sdk/mx/event/NVInvokeEvent.h"
#include "sdk/mx/link/NVDeviceConnection.h"
#include "sdk/mx/model/NVInnerMessage.h"
#include "sdk/mx/model/NVLinkedBlockingQueue.h"

namespace mx {

class NVDefaultDeviceExecutor;

using NVMessageQueue = NVLinkedBlockingQueue<std::shared_ptr<NVInnerMessage>>;

// Carries one message; starting it does nothing of its own.
class NVDoCmd {
  public:
    explicit NVDoCmd(std::shared_ptr<NVInnerMessage> innerMsg) : innerMsg_(std::move(innerMsg)) {}
    void start() {}
    const std::shared_ptr<NVInnerMessage>& innerMsg() const { return innerMsg_; }

  private:
    std::shared_ptr<NVInnerMessage> innerMsg_;
};

// Sends the abort command of an abortable command; for any other command asks whether the
// reader is still there.
class NVDoCancel {
  public:
    NVDoCancel(const CommandPtr& cmd, NVDeviceConnection* conn);
    void main();
    // Runs main() at once on the calling thread.
    void startWaitCancel();
    void notifyCancel() {}
    bool isSuccess() const { return isSuccess_.load(); }

  private:
    std::atomic<bool> isSuccess_{false};
    CommandPtr cancelCmd_;
    NVDeviceConnection* conn_ = nullptr;
};

// Asks the connection whether the reader is still there.
class NVDoTouch {
  public:
    static constexpr double kWaitSeconds = 3.0;
    explicit NVDoTouch(NVDeviceConnection* conn) : conn_(conn) {}
    void main();
    // Runs main() on the calling thread, then waits for its signal (given already: the wait
    // sees it and returns at once; at most 3.0 s otherwise).
    void startWaitTouch();
    void notifyTouch();
    bool isSuccess() const { return isSuccess_.load(); }

  private:
    std::atomic<bool> isSuccess_{false};
    NVDeviceConnection* conn_;
    std::mutex mutex_;
    std::condition_variable syncCondition_;
    bool signalled_ = false;  // under mutex_
};

class NVTransferKernel : public std::enable_shared_from_this<NVTransferKernel> {
  public:
    static constexpr double kPollSeconds = 30.0;  // between two looks at an empty queue
    static constexpr int kIdleRoundsPerTouch = 30;
    static constexpr int kMaxTouchFailures = 3;

    // initWithConnection:executor: (the executor is not owned).
    NVTransferKernel(ConnectionPtr conn, std::weak_ptr<NVDefaultDeviceExecutor> executor);

    void setMsgQueue(std::shared_ptr<NVMessageQueue> queue) { msgQueue_ = std::move(queue); }
    const std::shared_ptr<NVMessageQueue>& msgQueue() const { return msgQueue_; }

    // The loop; ends by destroying the executor.
    void main();
    // Stops the loop at its next turn with the close reason "中断退出" (code 0).
    void cancel();

    ErrorPtr closeReason() const;
    bool shouldBeClosed() const { return shouldBeClosed_.load(); }
    int idletimes() const { return idletimes_.load(); }
    int touchFailedTimes() const { return touchFailedTimes_.load(); }

  private:
    void close(ErrorPtr reason);
    // One idle round of the keep-alive watch: every 30th runs a touch.
    void keepAlive();

    ConnectionPtr conn_;
    std::weak_ptr<NVDefaultDeviceExecutor> executor_;
    std::shared_ptr<NVMessageQueue> msgQueue_;
    std::atomic<bool> shouldBeClosed_{false};
    std::atomic<bool> cancelled_{false};
    std::atomic<int> idletimes_{0};
    std::atomic<int> touchFailedTimes_{0};
    mutable std::mutex mutex_;
    ErrorPtr closeReason_;  // under mutex_
};

// Runs a command on a device through the device's executor. `Device` answers isAlive() and
// deviceExecutor().
class NVAbstractCommandInvoker {
  public:
    // The device's liveness; a dead device leaves NVDeviceOutofLineError (-102) "device is not
    // alive!try to reconnect!" as the last error.
    template <class Device>
    bool checkStatus(const Device& owner);
    // None for a dead device; a time-out above 0 is cut to whole seconds, otherwise the
    // executor's own wait.
    template <class Device>
    ResponsePtr invoke(const CommandPtr& cmd, const Device& owner, double timeout = -1.0);
    // For a live device, the executor's asynchronous invoke: the listener hears the event the
    // maker makes of the answer (the time-out cut to whole seconds).
    template <class Device>
    void invoke(const CommandPtr& cmd, const Device& owner, double timeout, const ListenerPtr& listener,
                const std::shared_ptr<NVEventMaker>& eventMaker);
    // None for a cancel response, otherwise the response.
    ResponsePtr dealDeviceResponse(const ResponsePtr& response) const;
    ErrorPtr lastError() const { return lastError_; }

  protected:
    void setDeviceNotAlive();
    ErrorPtr lastError_;
};

template <class Device>
bool NVAbstractCommandInvoker::checkStatus(const Device& owner) {
    lastError_.reset();
    const bool alive = owner.isAlive();
    if (!alive) setDeviceNotAlive();
    return alive;
}

template <class Device>
ResponsePtr NVAbstractCommandInvoker::invoke(const CommandPtr& cmd, const Device& owner, double timeout) {
    if (!checkStatus(owner)) return nullptr;
    auto executor = owner.deviceExecutor();
    if (!executor) return nullptr;
    return timeout > 0.0 ? executor->invoke(cmd, static_cast<int>(timeout)) : executor->invoke(cmd);
}

template <class Device>
void NVAbstractCommandInvoker::invoke(const CommandPtr& cmd, const Device& owner, double timeout,
                                      const ListenerPtr& listener, const std::shared_ptr<NVEventMaker>& eventMaker) {
    if (!checkStatus(owner)) return;
    if (auto executor = owner.deviceExecutor())
        (void)executor->invoke(cmd, static_cast<int>(timeout),
                               std::make_shared<NVDeviceInvokeEventListener>(listener, eventMaker));
}

}  // namespace mx
