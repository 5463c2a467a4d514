/*
 * Implements the helpers and the loop of the command worker kernel. main() pulls one message per
 * turn; an empty turn sleeps and feeds the keep-alive counter, which runs an NVDoTouch every 30th
 * idle round. A busy turn waits on the message, sends an NVDoCancel for one that timed out or was
 * cancelled, and returns the response. cancel() or close() on another thread sets flags the loop
 * reads at the top of each turn; the loop then destroys the executor. The invoker helpers record a
 * not-alive error and filter responses.
 */
#include "sdk/mx/link/NVTransferKernel.h"

#include <chrono>
#include <exception>

#include "platform/core/Clock.h"
#include "platform/log/Log.h"
#include "sdk/mx/link/NVDefaultDeviceExecutor.h"
#include "sdk/mx/model/NVExceptionError.h"

namespace mx {

namespace {

platform::Duration seconds(double s) {
    // For example, seconds(3.0) is a 3-second platform::Duration.
    return std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(s));
}

}  // namespace

// --- NVDoCancel

NVDoCancel::NVDoCancel(const CommandPtr& cmd, NVDeviceConnection* conn) {
    auto abortable = std::dynamic_pointer_cast<NVAbortableDeviceCommand>(cmd);
    // For a command that is not abortable, conn_ stays null as well, so main() reports failure.
    if (!abortable) return;
    cancelCmd_ = abortable->abortCommand();
    conn_ = conn;
}

void NVDoCancel::main() {
    try {
        if (!cancelCmd_) {
            isSuccess_.store(conn_ ? conn_->isTouch() : false);
        } else {
            (void)conn_->send(cancelCmd_, nullptr);
            isSuccess_.store(true);
        }
    } catch (const std::exception& e) {
        platform::log::debug("mx.kernel") << "cancel: " << e.what();
    }
    notifyCancel();
}

void NVDoCancel::startWaitCancel() { main(); }

// --- NVDoTouch

void NVDoTouch::main() {
    try {
        isSuccess_.store(conn_ && conn_->isTouch());
    } catch (const std::exception& e) {
        platform::log::debug("mx.kernel") << "touch: " << e.what();
    }
    notifyTouch();
}

void NVDoTouch::startWaitTouch() {
    std::unique_lock lock(mutex_);
    // The lock is dropped around main() because notifyTouch() takes the same mutex; once it is
    // held again, signalled_ is already true, so the wait returns at once.
    lock.unlock();
    main();  // signals before the wait begins
    lock.lock();
    platform::Clock& clock = platform::Clock::get();
    clock.waitUntil(lock, syncCondition_, clock.now() + seconds(kWaitSeconds), [this] { return signalled_; });
}

void NVDoTouch::notifyTouch() {
    std::lock_guard lock(mutex_);
    signalled_ = true;
    syncCondition_.notify_all();
}

// --- NVTransferKernel

NVTransferKernel::NVTransferKernel(ConnectionPtr conn, std::weak_ptr<NVDefaultDeviceExecutor> executor)
    : conn_(std::move(conn)), executor_(std::move(executor)) {}

ErrorPtr NVTransferKernel::closeReason() const {
    std::lock_guard lock(mutex_);
    return closeReason_;
}

void NVTransferKernel::close(ErrorPtr reason) {
    {
        std::lock_guard lock(mutex_);
        // The reason is stored before the flag is set, so a thread that sees shouldBeClosed() and
        // then calls closeReason() gets this reason.
        closeReason_ = std::move(reason);
    }
    shouldBeClosed_.store(true);
}

void NVTransferKernel::cancel() {
    close(makeError("中断退出", 0));
    cancelled_.store(true);
}

void NVTransferKernel::keepAlive() {
    // Counting from 0, the first touch runs on the 31st idle round, since the counter is then 30.
    // After a touch, the reset plus the increment leave it at 1, so later touches follow every 30
    // rounds; with a 30 s poll that is about every 15 minutes.
    if (idletimes_.load() >= kIdleRoundsPerTouch) {
        idletimes_.store(0);
        NVDoTouch touch(conn_.get());
        touch.startWaitTouch();
        // One successful touch clears the failure count; failures need not be consecutive idle
        // rounds, only uninterrupted by a success.
        if (touch.isSuccess())
            touchFailedTimes_.store(0);
        else
            ++touchFailedTimes_;
    }
    ++idletimes_;
}

void NVTransferKernel::main() {
    auto setState = [this](int state) {
        if (auto executor = executor_.lock()) executor->setDeviceConnectionState(state);
    };
    while (!cancelled_.load() && !shouldBeClosed_.load()) {
        // The newest message first. A round that finds none waits the poll interval and
        // counts as idle for the keep-alive watch.
        std::optional<std::shared_ptr<NVInnerMessage>> next = msgQueue_ ? msgQueue_->pull() : std::nullopt;
        // An empty pull and a null message both count as an idle round.
        if (!next || !*next) {
            platform::Clock::get().sleepFor(seconds(kPollSeconds));
            keepAlive();
        } else {
            const auto& message = *next;
            setState(NVDefaultDeviceExecutor::kStateBusy);
            // A busy turn restarts the idle count, so touches come only after 30 quiet rounds in a
            // row.
            idletimes_.store(0);
            NVDoCmd operation(message);
            // When startSendWait answers false, no response is sent back, and the turn counts
            // toward the keep-alive watch.
            if (message->startSendWait([&] { operation.start(); }, message->timeout())) {
                message->checkTimeout();
                const int state = message->executingState();
                if (state == NVInnerMessage::kTimedOut || state == NVInnerMessage::kCancelled) {
                    NVDoCancel abort(message->request(), conn_.get());
                    abort.startWaitCancel();
                    // A failed abort closes the kernel, but this turn still finishes and sends the
                    // response back.
                    if (!abort.isSuccess())
                        close(makeError("failed to cancel last cmd!may the device is out of line!", -1));
                }
                // The exchange is over: the executor is free again before the caller hears.
                setState(NVDefaultDeviceExecutor::kStateConnected);
                message->doResponseBack();
            } else {
                setState(NVDefaultDeviceExecutor::kStateConnected);
                keepAlive();
            }
        }
        // Checked on every turn, so the third failed touch ends the loop at its next check.
        if (touchFailedTimes_.load() >= kMaxTouchFailures) close(makeError("failed to touch device for 3 times!", -1));
    }
    // Runs however the loop ended; an executor that is already gone is skipped.
    if (auto executor = executor_.lock()) executor->destroy();
}

// --- NVAbstractCommandInvoker

void NVAbstractCommandInvoker::setDeviceNotAlive() {
    lastError_ = NVDeviceOutofLineError::errorWithReason("device is not alive!try to reconnect!");
}

ResponsePtr NVAbstractCommandInvoker::dealDeviceResponse(const ResponsePtr& response) const {
    // A response whose processRslt() is 2 becomes none; a null response stays null.
    if (response && response->processRslt() == 2) return nullptr;
    return response;
}

}  // namespace mx
