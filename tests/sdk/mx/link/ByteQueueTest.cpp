// The transports' byte queue and worker-thread timer.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/core/Queue.h"
#include "sdk/mx/link/NVDataQueue.h"
#include "sdk/mx/link/NVTimer.h"
#include "tests/sdk/mx/Bounded.h"

using namespace mx;

TEST(ByteQueue, PullsTakeFromTheFront) {
    NVDataQueue queue;
    Bytes data(45);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
    queue.push(data);
    EXPECT_EQ(queue.pull(0), Bytes{});
    EXPECT_EQ(queue.size(), 45u);
    EXPECT_EQ(queue.pull(20), Bytes(data.begin(), data.begin() + 20));
    EXPECT_EQ(queue.size(), 25u);
    EXPECT_EQ(queue.pull(20), Bytes(data.begin() + 20, data.begin() + 40));
    EXPECT_EQ(queue.pull(20), Bytes(data.begin() + 40, data.end()));
    EXPECT_EQ(queue.size(), 0u);
    EXPECT_EQ(queue.pull(20), Bytes{});  // empty: answers at once

    queue.push(Bytes{1, 2, 3});
    queue.push(Bytes{4});
    EXPECT_EQ(queue.pull(), (Bytes{1, 2, 3, 4}));
    queue.push(Bytes{5});
    queue.clear();
    EXPECT_EQ(queue.size(), 0u);
}

TEST(ByteQueue, PushesFromTwoThreadsStayWholeAndInOrder) {
    NVDataQueue queue;
    constexpr int kChunks = 500;
    auto pusher = [&queue](std::uint8_t tag) {
        for (int i = 0; i < kChunks; ++i) queue.push(Bytes{tag, static_cast<std::uint8_t>(i), tag});
    };
    platform::Thread a = platform::startThread("mx-test-push", [&] { pusher(0xA0); });
    platform::Thread b = platform::startThread("mx-test-push", [&] { pusher(0xB0); });
    a.join();
    b.join();
    Bytes all = queue.pull();
    ASSERT_EQ(all.size(), 2u * kChunks * 3);
    int next[2] = {0, 0};
    for (std::size_t i = 0; i < all.size(); i += 3) {
        ASSERT_EQ(all[i], all[i + 2]);  // whole
        const int who = all[i] == 0xA0 ? 0 : 1;
        EXPECT_EQ(all[i + 1], static_cast<std::uint8_t>(next[who]++));  // in order
    }
}

// A repeating timer at 2.5 ms empties a queue of three chunks, one a run; the fourth run finds
// it empty and invalidates the timer; there is no fifth.
TEST(WorkerTimer, RepeatingTimerRunsUntilItsActionInvalidatesIt) {
    auto target = std::make_shared<int>(0);
    auto queue = std::make_shared<NVDataQueue>();
    for (int i = 0; i < 3; ++i) queue->push(Bytes(20, static_cast<std::uint8_t>(i)));
    auto runs = std::make_shared<std::atomic<int>>(0);
    // Runs before the timer's own handle is in place below do nothing: on a loaded machine the
    // timer may run several times before this thread gets to set it.
    auto ready = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<NVTimer> timer;
    std::weak_ptr<NVTimer> self;
    timer = NVTimer::scheduledTimerWithTimeInterval(
        0.0025, target,
        [queue, runs, ready, &self](const std::any&) {
            if (!ready->load()) return;
            ++*runs;
            if (queue->pull(20).empty()) {
                if (auto t = self.lock()) t->invalidate();
            }
        },
        {}, true);
    self = timer;
    ready->store(true);
    mx::test::Bounded<bool> ended([timer] {
        while (timer->isValid()) std::this_thread::yield();
        return true;
    });
    ASSERT_TRUE(ended.finished());
    platform::Clock::get().sleepFor(std::chrono::milliseconds(20));
    EXPECT_EQ(runs->load(), 4);
    EXPECT_EQ(queue->size(), 0u);
}

TEST(WorkerTimer, OneShotRunsOnceOnItsOwnThread) {
    auto target = std::make_shared<int>(0);
    auto ran = std::make_shared<std::promise<std::thread::id>>();
    auto ranOn = ran->get_future();
    const platform::Instant start = platform::now();
    auto timer = NVTimer::scheduledTimerWithTimeInterval(
        0.05, target, [ran](const std::any& info) { ran->set_value(std::this_thread::get_id()); }, 7, false);
    ASSERT_EQ(ranOn.wait_for(std::chrono::minutes(3)), std::future_status::ready);
    EXPECT_NE(ranOn.get(), std::this_thread::get_id());
    EXPECT_GE(platform::now() - start, std::chrono::milliseconds(50));
    while (timer->isValid()) std::this_thread::yield();

    // A timer whose target is gone ends without running anything.
    auto runs = std::make_shared<std::atomic<int>>(0);
    std::weak_ptr<int> gone;
    {
        auto temporary = std::make_shared<int>(0);
        gone = temporary;
    }
    auto idle = NVTimer::scheduledTimerWithTimeInterval(
        0.001, gone, [runs](const std::any&) { ++*runs; }, {}, true);
    while (idle->isValid()) std::this_thread::yield();
    EXPECT_EQ(runs->load(), 0);
}

// stopThread ends the run of the thread it names, and only that one: a stop naming another thread
// leaves the run going, one named by the action on its worker ends it after that action.
TEST(WorkerTimer, StopThreadEndsTheRunOfThatThread) {
    auto target = std::make_shared<int>(0);
    auto runs = std::make_shared<std::atomic<int>>(0);
    auto self = std::make_shared<std::weak_ptr<NVTimer>>();
    // Runs before the timer's own handle is in place below do nothing: on a loaded machine the
    // timer may run several times before this thread gets to set it.
    auto ready = std::make_shared<std::atomic<bool>>(false);
    auto timer = NVTimer::scheduledTimerWithTimeInterval(
        0.0025, target,
        [runs, self, ready](const std::any&) {
            if (!ready->load()) return;
            if (++*runs < 3) return;
            if (auto t = self->lock()) t->stopThread(std::this_thread::get_id());
        },
        {}, true);
    *self = timer;
    ready->store(true);
    timer->stopThread(std::this_thread::get_id());  // not the worker: nothing happens
    mx::test::Bounded<bool> ended([timer] {
        while (timer->isValid()) std::this_thread::yield();
        return true;
    });
    ASSERT_TRUE(ended.finished());
    EXPECT_EQ(runs->load(), 3);  // the action that stopped the run was the last
    EXPECT_EQ(timer->workerThread(), std::thread::id{});
}
