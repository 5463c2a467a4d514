#include "platform/core/Queue.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <latch>
#include <vector>

#include "platform/core/FollowedClock.h"
#include "platform/core/RunLoop.h"
#include "platform/core/TestLoop.h"
#include "platform/core/Timer.h"

namespace platform {
namespace {

class QueueTest : public ::testing::Test {
  protected:
    void SetUp() override { RunLoop::bindMainThread(); }
    void TearDown() override { RunLoop::main().clear(); }

    std::shared_ptr<VirtualClock> clock_ = std::make_shared<VirtualClock>();
    ScopedClock scoped_{clock_};
};

TEST_F(QueueTest, SerialQueueRunsInOrderOnItsOwnThread) {
    SerialQueue queue("test.serial");
    std::vector<int> order;
    std::atomic<bool> onQueue{true};
    for (int i = 0; i < 50; ++i)
        queue.async([&, i] {
            onQueue = onQueue && queue.isCurrent() && !RunLoop::isMainThread();
            order.push_back(i);
        });
    queue.sync([] {});
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
    EXPECT_TRUE(onQueue);
    EXPECT_FALSE(queue.isCurrent());
    int inline_ = 0;
    queue.sync([&] { queue.sync([&] { inline_ = 1; }); });  // sync from the queue itself runs inline
    EXPECT_EQ(inline_, 1);
}

TEST_F(QueueTest, AsyncAfterFollowsTheVirtualClock) {
    SerialQueue queue("test.after");
    Instant start = clock_->now();
    std::atomic<bool> fired{false};
    Instant firedAt{};
    queue.asyncAfter(20s, [&] {
        firedAt = Clock::get().now();
        postMain([&] { fired = true; });
    });
    ASSERT_TRUE(runMainUntil([&] { return fired.load(); }));
    EXPECT_EQ(firedAt - start, 20s);
}

// Threads are reused, but each body ends as a thread does: what it set up for itself (its run
// loop, with a task still queued there) is let go before a join returns, and the next body runs
// under its own name.
TEST_F(QueueTest, AStartedBodyEndsAsItsThreadWould) {
    std::weak_ptr<RunLoop> firstLoop;
    Thread first = startThread("test.first", [&] {
        firstLoop = RunLoop::currentHandle();
        RunLoop::current().post([] {});
    });
    EXPECT_NE(first.get_id(), std::thread::id());
    first.join();
    EXPECT_FALSE(first.joinable());
    EXPECT_TRUE(firstLoop.expired());
    EXPECT_TRUE(nothingInFlight());

    std::string name;
    bool freshLoop = false;
    Thread second = startThread("test.second", [&] {
        char buffer[16] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof buffer);
        name = buffer;
        freshLoop = RunLoop::current().drain() == 0;
    });
    second.join();
    EXPECT_EQ(name, "test.second");
    EXPECT_TRUE(freshLoop);

    std::latch ran(1);
    startThread("test.detached", [&] { ran.count_down(); }).detach();
    ran.wait();
}

TEST_F(QueueTest, GlobalQueueGrowsSoBlockedTasksDoNotStarveOthers) {
    constexpr int kTasks = 8;
    // A worker left idle by an earlier task, asleep while the tasks below are queued, takes one
    // of them, not all.
    std::atomic<bool> ran{false};
    GlobalQueue::async([&] { ran = true; });
    ASSERT_TRUE(runMainUntil([&] { return ran.load(); }));
    runMainFor(1s);  // the worker goes idle meanwhile
    // Shared, because a worker may still be leaving the latch when the test ends.
    auto allStarted = std::make_shared<std::latch>(kTasks);
    auto done = std::make_shared<std::atomic<int>>(0);
    for (int i = 0; i < kTasks; ++i)
        GlobalQueue::async([allStarted, done] {
            allStarted->arrive_and_wait();  // completes only if all run at once
            ++*done;
        });
    EXPECT_TRUE(runMainUntil([&] { return *done == kTasks; }))
        << "the tasks never ran all at once: " << done->load() << " of " << kTasks << " got past the latch";
}

TEST_F(QueueTest, GlobalQueueAsyncAfter) {
    std::atomic<bool> fired{false};
    GlobalQueue::asyncAfter(3s, [&] { fired = true; });
    EXPECT_TRUE(runMainUntil([&] { return fired.load(); }));
}

}  // namespace
}  // namespace platform
