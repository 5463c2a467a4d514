/*
 * Drives NVInnerMessage through its states and NVLinkedBlockingQueue through push, pull and poll,
 * with a virtual clock installed as the clock for each test. A message starts in kNew.
 * startSendWait runs its start callback, enters kWaiting and blocks until notifyReceive stores an
 * answer or the timeout passes on the clock. cancel and dealInterrupt set a cancel response or a
 * failed response. The sender runs on its own thread while the main thread, bound to the run loop
 * in SetUp, is pumped by runMainUntil until the awaited state appears.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/core/RunLoop.h"
#include "platform/core/TestLoop.h"
#include "sdk/mx/model/NVExceptionError.h"
#include "sdk/mx/model/NVInnerMessage.h"
#include "sdk/mx/model/NVLinkedBlockingQueue.h"

namespace mx {
namespace {

using namespace std::chrono_literals;

class MessageTest : public ::testing::Test {
  protected:
    void SetUp() override { platform::RunLoop::bindMainThread(); }
    std::shared_ptr<platform::VirtualClock> clock_ = std::make_shared<platform::VirtualClock>();
    // ScopedClock installs clock_ for the lifetime of the fixture, so waits are measured in
    // virtual time that the test can advance.
    platform::ScopedClock scoped_{clock_};
};

TEST_F(MessageTest, KeepsTwoSecondsLessOfItsTimeout) {
    // The constructor's timeout of 30 is stored as 28.
    NVInnerMessage message(nullptr, nullptr, 30);
    EXPECT_EQ(message.timeout(), 28);
    EXPECT_EQ(message.executingState(), NVInnerMessage::kNew);
}

TEST_F(MessageTest, AnswerWakesTheWaitingSender) {
    NVInnerMessage message(nullptr, nullptr);
    // An answer that arrives before the message is waiting is dropped, so it is not stored.
    message.notifyReceive(std::make_shared<NVCancelResponse>());  // not waiting yet: ignored
    EXPECT_EQ(message.deviceResponse(), nullptr);

    std::atomic<bool> started{false}, returned{false};
    std::thread sender([&] {
        EXPECT_TRUE(message.startSendWait([&] { started = true; }, 60));
        returned = true;
    });
    ASSERT_TRUE(platform::runMainUntil([&] { return message.executingState() == NVInnerMessage::kWaiting; }));
    EXPECT_TRUE(started);
    auto answer = std::make_shared<NVCancelResponse>();
    message.notifyReceive(answer);
    sender.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(message.executingState(), NVInnerMessage::kAnswered);
    EXPECT_EQ(message.deviceResponse(), answer);
    // startSendWait starts only from kNew, so an answered message refuses to start again.
    EXPECT_FALSE(message.startSendWait([] {}, 1));  // only a new message starts
}

TEST_F(MessageTest, WaitEndsAfterItsTimeoutOnTheClock) {
    NVInnerMessage message(nullptr, nullptr);
    platform::Instant start = clock_->now();
    std::atomic<bool> returned{false};
    std::thread sender([&] {
        // The 5-second wait ends only once the virtual clock has moved at least 5 s past the
        // start. checkTimeout afterwards marks the message as kTimedOut.
        message.startSendWait([] {}, 5);
        returned = true;
    });
    ASSERT_TRUE(platform::runMainUntil([&] { return returned.load(); }));
    sender.join();
    EXPECT_GE(clock_->now() - start, 5s);
    message.checkTimeout();
    EXPECT_EQ(message.executingState(), NVInnerMessage::kTimedOut);
}

TEST_F(MessageTest, CancelBeforeSendingCallsBackOnce) {
    int calls = 0;
    NVInnerMessage message(nullptr, [&](NVInnerMessage& m) {
        ++calls;
        EXPECT_TRUE(m.deviceResponse()->isUserCanceled());
    });
    // Cancelling from kNew stores a canceled response and runs the callback once.
    message.cancel();
    EXPECT_EQ(message.executingState(), NVInnerMessage::kCancelled);
    message.cancel();          // no longer new or waiting: nothing
    message.doResponseBack();  // the callback was dropped after its call
    EXPECT_EQ(calls, 1);

    // dealInterrupt still applies after a cancel. It replaces the response with a failed one that
    // carries the error.
    message.dealInterrupt(NVDeviceRTError::errorWithReason("gone"));
    EXPECT_EQ(message.executingState(), NVInnerMessage::kInterrupted);
    EXPECT_FALSE(message.deviceResponse()->isSuccess());
    ASSERT_NE(message.deviceResponse()->exceptionError(), nullptr);
}

TEST_F(MessageTest, QueuePullsNewestFirstAndPollWaitsForAPush) {
    NVLinkedBlockingQueue<int> queue;
    for (int i = 1; i <= 3; ++i) queue.push(i);
    EXPECT_EQ(queue.size(), 3u);
    // pull takes the newest entry first: 3, then 2. After clear() it finds nothing.
    EXPECT_EQ(queue.pull(), 3);
    EXPECT_EQ(queue.pull(), 2);
    queue.clear();
    EXPECT_EQ(queue.pull(), std::nullopt);

    std::atomic<int> got{0};
    // poll(0.5) keeps retrying on the empty queue until the push of 7 arrives.
    std::thread poller([&] { got = queue.poll(0.5); });
    clock_->advance(2s);  // a few empty attempts
    queue.push(7);
    ASSERT_TRUE(platform::runMainUntil([&] { return got.load() == 7; }));
    poller.join();
}

}  // namespace
}  // namespace mx
