// The command worker kernel: newest message first, the abort command of a message that timed
// out, a cancel that cannot be sent, the keep-alive touches, cancel, and the thread timer.
#include <gtest/gtest.h>

#include <thread>

#include "platform/core/TestLoop.h"
#include "sdk/mx/event/DeviceEvents.h"
#include "sdk/mx/link/NVCmdCancelAndReset.h"
#include "sdk/mx/link/NVDefaultDeviceExecutor.h"
#include "sdk/mx/link/NVThreadTimer.h"
#include "sdk/mx/link/NVTransferKernel.h"
#include "tests/sdk/mx/link/LinkFixtures.h"

namespace mx::test {
namespace {

using namespace std::chrono_literals;

// A command the user may stop: its abort command is the cancel-and-reset.
class StoppableCommand : public NVAbortableDeviceCommand {
  public:
    // Each call builds a new cancel-and-reset, so every timed-out message sends its own abort
    // command for the test to count.
    CommandPtr abortCommand() const override { return std::make_shared<NVCmdCancelAndReset>(); }
};

// A connection that records what it is sent and answers touches as told.
class TouchConnection : public NVDeviceConnection {
  public:
    std::string connectionId() const override { return "5"; }
    // Every call is counted, failed or not, from the kernel's thread, hence the atomic; the result
    // stays false unless a test sets touchable.
    bool isTouch() const override {
        ++touches;
        return touchable.load();
    }
    // Each command is recorded under the mutex and answered with success, so the test sees only
    // what the kernel chose to send, in order.
    ResponsePtr send(const CommandPtr& cmd, double, const std::shared_ptr<NVInvokeStateNotifyListener>&,
                     ErrorPtr*) override {
        std::lock_guard lock(mutex);
        sent.push_back(cmd);
        return std::make_shared<NVAbstractSuccessResponse>();
    }
    using NVDeviceConnection::send;
    void cancelAllRequest() override {}
    void close(ErrorPtr*) override { closed = true; }
    bool isClosed() const override { return closed; }
    void registerDirectMessageListener(const DirectMessageListenerPtr&) override {}
    void removeDirectMessageListener(const DirectMessageListenerPtr&) override {}
    void removeAllListeners() override {}

    std::atomic<bool> touchable{false};
    mutable std::atomic<int> touches{0};
    std::atomic<bool> closed{false};
    std::mutex mutex;
    std::vector<CommandPtr> sent;
};

// Returns the same connection for any parameters, so the executor and the kernel work on the one
// conn_.
class Connects : public NVDeviceConnector {
  public:
    explicit Connects(ConnectionPtr c) : c_(std::move(c)) {}
    std::vector<int> supportConnType() const override { return {0}; }
    ConnectionPtr createWithParams(const NVDeviceConnParams&, long, ErrorPtr*) override { return c_; }

  private:
    ConnectionPtr c_;
};

// Type 0 matches the only type the connector supports.
struct Jack : NVDeviceConnParams {
    int connectType() const override { return 0; }
};

class WorkerKernel : public ::testing::Test {
  protected:
    void SetUp() override { platform::RunLoop::bindMainThread(); }
    // Join only if run() started the thread; clearing the main loop drops tasks left queued so
    // they cannot run in a later test.
    void TearDown() override {
        if (thread_.joinable()) thread_.join();
        platform::RunLoop::main().clear();
    }
    void run() {
        // The executor gets its kernel before the thread starts; the thread holds its own
        // shared_ptr to the kernel.
        executor_->setKernel(kernel_);
        thread_ = std::thread([kernel = kernel_] { kernel->main(); });
    }
    // Until the kernel has destroyed its executor and the close event has reached the main loop.
    bool stopped() {
        // The two-hour virtual limit covers the idle test: three touches, each after 30 rounds of
        // 30 s (900 s), take 2700 s.
        return platform::runMainUntil(
            [&] { return executor_->deviceConnectionState() == 3 && !closed_->events().empty(); },
            {.virtualLimit = std::chrono::hours(2)});
    }
    std::shared_ptr<NVConnectionCloseEvent> closeEvent() {
        // Call only after stopped() returned true, which proves the recorder holds at least one
        // event.
        return std::dynamic_pointer_cast<NVConnectionCloseEvent>(closed_->events()[0]);
    }
    std::shared_ptr<NVInnerMessage> message(CommandPtr cmd, long timeout) {
        return std::make_shared<NVInnerMessage>(
            std::move(cmd),
            [this](NVInnerMessage& m) {
                // The callback runs on the kernel's thread, so the lock guards both vectors;
                // order_ records the order in which messages were answered.
                std::lock_guard lock(mutex_);
                answered_.push_back(m.executingState());
                order_.push_back(m.request());
            },
            timeout);
    }

    std::shared_ptr<platform::VirtualClock> clock_ = std::make_shared<platform::VirtualClock>();
    // Members initialize in declaration order, so the virtual clock is in place before the
    // executor and kernel below are built.
    platform::ScopedClock scoped_{clock_};
    // Close events on the main loop (a listener thread's idle wait would be a deadline of its own).
    std::shared_ptr<EventRecorder> closed_ = std::make_shared<EventRecorder>(PerformHandler{});
    std::shared_ptr<TouchConnection> conn_ = std::make_shared<TouchConnection>();
    std::shared_ptr<NVDefaultDeviceExecutor> executor_ =
        NVDefaultDeviceExecutor::initWithConnector(std::make_shared<Connects>(conn_), Jack(), closed_);
    std::shared_ptr<NVTransferKernel> kernel_ = std::make_shared<NVTransferKernel>(conn_, executor_);
    std::shared_ptr<NVMessageQueue> queue_ = std::make_shared<NVMessageQueue>();
    std::thread thread_;
    std::mutex mutex_;
    std::vector<int> answered_;
    std::vector<CommandPtr> order_;
};

// Pushed first, answered last: the kernel takes the newest message, and both end timed out.
TEST_F(WorkerKernel, NewestFirstAndATimedOutMessageIsAborted) {
    kernel_->setMsgQueue(queue_);
    auto first = message(std::make_shared<StoppableCommand>(), 3);  // waits 1 s
    auto newest = message(std::make_shared<StoppableCommand>(), 3);
    queue_->push(first);
    queue_->push(newest);
    run();
    ASSERT_TRUE(platform::runMainUntil([&] {
        std::lock_guard lock(mutex_);
        return answered_.size() == 2;
    }));
    {
        std::lock_guard lock(conn_->mutex);
        // One abort command per timed-out message gives two sends.
        ASSERT_EQ(conn_->sent.size(), 2u);  // each timed-out message's abort command
        EXPECT_TRUE(std::dynamic_pointer_cast<NVCmdCancelAndReset>(conn_->sent[0]));
    }
    EXPECT_EQ(answered_, (std::vector<int>{NVInnerMessage::kTimedOut, NVInnerMessage::kTimedOut}));
    EXPECT_EQ(order_, (std::vector<CommandPtr>{newest->request(), first->request()}));
    EXPECT_FALSE(executor_->isBusy());  // busy only while a message runs
    EXPECT_EQ(executor_->deviceConnectionState(), NVDefaultDeviceExecutor::kStateConnected);
    // A cancel while connected closes with an error whose domain is the kernel's interrupt text.
    kernel_->cancel();
    ASSERT_TRUE(stopped());
    ASSERT_TRUE(closeEvent() && closeEvent()->error());
    EXPECT_EQ(closeEvent()->error()->domain(), "中断退出");
}

TEST_F(WorkerKernel, ACancelThatCannotBeSentClosesTheKernel) {
    kernel_->setMsgQueue(queue_);
    // The message is itself the cancel-and-reset, and touches fail while touchable is false, so
    // the kernel cannot clear it and closes.
    queue_->push(message(std::make_shared<NVCmdCancelAndReset>(), 3));  // no abort command; no touch
    run();
    ASSERT_TRUE(stopped());
    EXPECT_EQ(closeEvent()->error()->domain(), "failed to cancel last cmd!may the device is out of line!");
}

TEST_F(WorkerKernel, ThreeFailedTouchesCloseIt) {
    kernel_->setMsgQueue(queue_);
    run();
    ASSERT_TRUE(stopped());  // a touch every 30 idle rounds of 30 s
    // One touch per failure, stopping at the third; the failure count and the error's code -1 come
    // from the same close.
    EXPECT_EQ(conn_->touches.load(), 3);
    EXPECT_EQ(kernel_->touchFailedTimes(), 3);
    EXPECT_EQ(closeEvent()->error()->domain(), "failed to touch device for 3 times!");
    EXPECT_EQ(closeEvent()->error()->code(), -1);
}

TEST_F(WorkerKernel, ATouchDoesNotWaitForTheSignalItAlreadyGave) {
    // With touchable set, the touch has signalled before the wait starts, so the wait returns
    // without moving virtual time.
    conn_->touchable = true;
    const auto start = platform::now();
    NVDoTouch touch(conn_.get());
    touch.startWaitTouch();
    EXPECT_TRUE(touch.isSuccess());
    EXPECT_EQ(platform::now(), start);  // not the 3 s of the wait
}

TEST(ThreadTimer, AOneShotTimerRunsOnceOnItsOwnThreadAfterItsInterval) {
    platform::RunLoop::bindMainThread();
    VirtualTime time;
    auto target = std::make_shared<int>(0);
    std::atomic<int> runs{0};
    std::atomic<bool> ownThread{false};
    const auto caller = std::this_thread::get_id();
    const auto start = platform::now();
    std::atomic<double> at{0};
    // The final false makes the timer fire once; the callback records its thread and the virtual
    // time at which it fired.
    auto timer = NVThreadTimer::scheduledTimerWithTimeInterval(
        1.0, target,
        [&](const std::any&) {
            ownThread = std::this_thread::get_id() != caller;
            at = secondsSince(start);
            ++runs;
        },
        {}, false);
    ASSERT_TRUE(driveUntil([&] { return runs.load() > 0; })) << "the timer did not fire";
    // The virtual clock lands the firing at exactly 1.0 s.
    EXPECT_DOUBLE_EQ(at.load(), 1.0);
    // Past where a second firing would come.
    platform::runMainFor(1500ms);
    EXPECT_EQ(secondsSince(start), 2.5) << "virtual time did not move past a second interval";
    EXPECT_EQ(runs.load(), 1);
    EXPECT_TRUE(ownThread.load());
    // A one-shot timer is no longer valid once it has fired.
    EXPECT_FALSE(timer->isValid());
}

}  // namespace
}  // namespace mx::test
