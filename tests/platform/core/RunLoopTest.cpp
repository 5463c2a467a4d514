#include "platform/core/RunLoop.h"

#include <gtest/gtest.h>
#include <time.h>

#include <future>
#include <thread>
#include <vector>

#include "platform/core/Activity.h"
#include "platform/core/FollowedClock.h"
#include "platform/core/Queue.h"
#include "platform/core/TestLoop.h"
#include "platform/core/Timer.h"

namespace platform {
namespace {

class MainLoopTest : public ::testing::Test {
  protected:
    void SetUp() override { RunLoop::bindMainThread(); }
    void TearDown() override { RunLoop::main().clear(); }

    std::shared_ptr<VirtualClock> clock_ = std::make_shared<VirtualClock>();
    ScopedClock scoped_{clock_};
};

TEST_F(MainLoopTest, SixtySecondTimeOutEndsAtOnceUnderVirtualTime) {
    Instant start = clock_->now();
    Instant firedAt{};
    auto timer = RunLoop::main().after(60s, [&] { firedAt = Clock::get().now(); });
    auto realStart = std::chrono::steady_clock::now();
    ASSERT_TRUE(runMainUntil([&] { return firedAt != Instant{}; }));
    EXPECT_EQ(firedAt - start, 60s);
    // Not waited for in real time, which would take the whole minute however busy the machine is.
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, 30s);
    EXPECT_FALSE(timer->isValid());
}

TEST_F(MainLoopTest, TimerFiresOnlyWhileItsLoopRuns) {
    int fired = 0;
    auto timer = Timer::scheduled(RunLoop::main(), 1s, false, [&](Timer&) { ++fired; });
    clock_->advance(5s);
    EXPECT_EQ(fired, 0);  // the clock passed the fire date, but the loop has not run
    RunLoop::main().drain();
    EXPECT_EQ(fired, 1);
    clock_->advance(5s);
    RunLoop::main().drain();
    EXPECT_EQ(fired, 1);  // one-shot
}

TEST_F(MainLoopTest, RepeatingTimerAndItsControls) {
    std::vector<Duration> ticks;
    Instant start = clock_->now();
    auto timer = Timer::scheduled(RunLoop::main(), 1s, true, [&](Timer& t) {
        ticks.push_back(Clock::get().now() - start);
        if (ticks.size() == 3) t.invalidate();
    });
    runMainFor(60s);
    EXPECT_EQ(ticks, (std::vector<Duration>{1s, 2s, 3s}));
    EXPECT_FALSE(timer->isValid());

    // A fire date in the past fires on the next turn; invalidate before that stops it.
    int fired = 0;
    auto moved = Timer::scheduled(RunLoop::main(), 10s, false, [&](Timer&) { ++fired; });
    moved->setFireDate(clock_->now() - 1s);
    RunLoop::main().drain();
    EXPECT_EQ(fired, 1);
    auto cancelled = Timer::scheduled(RunLoop::main(), 1s, false, [&](Timer&) { ++fired; });
    cancelled->invalidate();
    runMainFor(10s);
    EXPECT_EQ(fired, 1);
}

TEST_F(MainLoopTest, RepeatingTimerCountsSixtyTicksInAMinute) {
    int ticks = 0;
    auto timer = Timer::scheduled(RunLoop::main(), 1s, true, [&](Timer&) { ++ticks; });
    runMainFor(60s);
    EXPECT_EQ(ticks, 60);
    timer->invalidate();
}

TEST_F(MainLoopTest, PostsFromOtherThreadsRunOnTheMainThreadInOrder) {
    std::vector<int> order;
    bool allOnMain = true;
    std::thread poster([&] {
        for (int i = 0; i < 100; ++i)
            postMain([&, i] {
                allOnMain = allOnMain && RunLoop::isMainThread();
                order.push_back(i);
            });
    });
    poster.join();
    ASSERT_TRUE(runMainUntil([&] { return order.size() == 100; }));
    EXPECT_TRUE(allOnMain);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
}

TEST_F(MainLoopTest, WorkInFlightHoldsVirtualTime) {
    Instant start = clock_->now();
    bool fired = false;
    auto timer = RunLoop::main().after(60s, [&] { fired = true; });
    {
        Activity::Token inFlight;
        EXPECT_FALSE(runMainUntil([&] { return fired; }, {.realLimit = std::chrono::milliseconds(50)}));
        EXPECT_EQ(clock_->now(), start);
    }
    EXPECT_TRUE(runMainUntil([&] { return fired; }));
}

TEST_F(MainLoopTest, SleepingThreadIsWokenByTheHelper) {
    bool done = false;
    std::thread worker([&] {
        Clock::get().sleepFor(600ms);
        postMain([&] { done = true; });
    });
    EXPECT_TRUE(runMainUntil([&] { return done; }));
    worker.join();
}

// What the helper spends on its own looks, the condition it is given among them, is told apart
// from the main loop's tasks that it runs; a helper run by one of those tasks counts its looks
// once.
TEST_F(MainLoopTest, TheHelperCountsItsOwnLooksApartFromTheTasksItRuns) {
    auto threadCpu = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
    };
    auto burn = [&](std::chrono::milliseconds cpu) {
        const auto until = threadCpu() + cpu;
        while (threadCpu() < until) {
        }
    };
    const auto before = helperCheckCpu();
    bool ran = false;
    postMain([&] {
        burn(40ms);
        EXPECT_TRUE(runMainUntil([&] {
            burn(20ms);
            return true;
        }));
        ran = true;
    });
    int looks = 0;
    EXPECT_TRUE(runMainUntil([&] {
        if (looks++ < 2) burn(5ms);
        return ran;
    }));
    EXPECT_EQ(looks, 2);
    const auto counted = helperCheckCpu() - before;
    EXPECT_GE(counted, 30ms);  // two looks of 5 ms outside, one of 20 ms inside
    EXPECT_LT(counted, 45ms);  // not the task's 40 ms, nor the inner looks twice
}

TEST_F(MainLoopTest, ThreadLoopRunsItsOwnTimers) {
    std::atomic<bool> fired{false};
    RunLoop* threadLoop = nullptr;
    std::promise<void> ready;
    std::thread t([&] {
        threadLoop = &RunLoop::current();
        EXPECT_NE(threadLoop, &RunLoop::main());
        threadLoop->after(2s, [&] {
            fired = true;
            RunLoop::current().stop();
        });
        ready.set_value();
        threadLoop->run();
    });
    ready.get_future().wait();
    EXPECT_TRUE(runMainUntil([&] { return fired.load(); }));
    t.join();
}

// Virtual time that follows the threads, with SDK-like calls blocking inside queue tasks.
class FollowedTasksTest : public MainLoopTest {
  protected:
    FollowingThreads follows_{*clock_};
};

// A queue task that blocks on the clock is not working: time moves on to what it waits for,
// on the global queue as on a serial one.
TEST_F(FollowedTasksTest, AQueueTaskBlockedOnTheClockLetsTimeReachWhatItWaitsFor) {
    SerialQueue serial("serial-sleeper");
    const Instant start = clock_->now();
    std::atomic<int> woke{0};
    GlobalQueue::async([&] {
        Clock::get().sleepFor(30s);
        ++woke;
    });
    serial.async([&] {
        Clock::get().sleepFor(40s);
        ++woke;
    });
    EXPECT_TRUE(runMainUntil([&] { return woke.load() == 2; }, {.virtualLimit = 60s}))
        << "the queue tasks' sleeps did not end: " << woke.load() << " of 2 woke";
    EXPECT_EQ(clock_->now() - start, 40s);
}

// A blocked task that other work has readied counts again before time moves, however late its
// thread gets to look: its own 5 s time-out does not overtake the flag set at 1 s.
TEST_F(FollowedTasksTest, ATaskReadiedByOtherWorkIsNotOvertakenByItsTimeOut) {
    SerialQueue setter("flag-setter");
    std::mutex mutex;
    std::condition_variable cv;
    bool flag = false;
    const Instant start = clock_->now();
    std::promise<std::pair<bool, Duration>> outcome;
    GlobalQueue::async([&] {
        std::unique_lock lock(mutex);
        const bool got = Clock::get().waitUntil(lock, cv, start + 5s, [&] {
            if (flag) std::this_thread::sleep_for(20ms);  // a thread slow to run once woken
            return flag;
        });
        const Duration at = Clock::get().now() - start;
        // Let go of the test's mutex first: once the outcome is set, the test may end and its
        // mutex with it.
        lock.unlock();
        outcome.set_value({got, at});
    });
    auto timer = RunLoop::main().after(1s, [&] {
        setter.async([&] {
            std::lock_guard lock(mutex);
            flag = true;
            cv.notify_all();
        });
    });
    auto result = outcome.get_future();
    ASSERT_TRUE(runMainUntil([&] { return result.wait_for(0s) == std::future_status::ready; }, {.virtualLimit = 60s}))
        << "the blocked task never came back";
    const auto [got, at] = result.get();
    EXPECT_TRUE(got) << "the task timed out instead of seeing the flag";
    EXPECT_EQ(at, 1s) << "time moved on while the readied task had not looked yet";
}

}  // namespace
}  // namespace platform
