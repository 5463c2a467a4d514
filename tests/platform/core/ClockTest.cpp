#include "platform/core/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace platform {
namespace {

TEST(VirtualClock, MovesOnlyWhenAdvanced) {
    VirtualClock clock(WallTime(std::chrono::seconds(1'000'000)));
    Instant start = clock.now();
    EXPECT_EQ(clock.now(), start);
    clock.advance(60s);
    EXPECT_EQ(clock.now() - start, 60s);
    EXPECT_EQ(clock.wallNow(), WallTime(std::chrono::seconds(1'000'060)));
    clock.advanceTo(start);  // never backwards
    EXPECT_EQ(clock.now() - start, 60s);
    clock.setWallTime(WallTime(std::chrono::seconds(5)));
    EXPECT_EQ(clock.wallNow(), WallTime(std::chrono::seconds(5)));
    EXPECT_EQ(clock.now() - start, 60s);
}

TEST(VirtualClock, KeepsDeadlinesInOrder) {
    VirtualClock clock;
    Instant t = clock.now();
    auto late = clock.addDeadline(t + 10s);
    auto early = clock.addDeadline(t + 5s);
    EXPECT_EQ(clock.nextDeadline(), t + 5s);
    clock.removeDeadline(early);
    EXPECT_EQ(clock.nextDeadline(), t + 10s);
    clock.removeDeadline(late);
    EXPECT_FALSE(clock.nextDeadline().has_value());
}

TEST(VirtualClock, SleepingThreadWakesWhenTimeIsAdvanced) {
    auto clock = std::make_shared<VirtualClock>();
    ScopedClock scoped(clock);
    Instant start = clock->now();
    std::atomic<bool> woke{false};
    std::thread sleeper([&] {
        Clock::get().sleepFor(30s);
        woke = true;
    });
    // The sleeper registers its deadline; jump straight to it.
    while (clock->nextDeadline() != start + 30s) std::this_thread::yield();
    EXPECT_FALSE(woke);
    clock->advance(29s);
    EXPECT_FALSE(woke);
    clock->advance(1s);
    sleeper.join();
    EXPECT_TRUE(woke);
}

// A thread's own due deadline holds the clock while the thread handles it, and stops holding
// it once the thread waits on the clock for something later (a device thread whose callback
// sleeps): otherwise neither could ever come.
TEST(VirtualClock, AnOwnDueDeadlineYieldsWhileItsThreadWaitsForALaterOne) {
    auto clock = std::make_shared<VirtualClock>();
    ScopedClock scoped(clock);
    const Instant start = clock->now();
    std::atomic<bool> handling{false}, done{false};
    std::optional<Clock::DeadlineId> own;
    std::mutex m;
    std::condition_variable cv;
    std::thread device([&] {
        {
            std::lock_guard lock(m);
            own = clock->addOwnDeadline(start + 1s);
        }
        std::unique_lock lock(m);
        clock->waitUntil(lock, cv, start + 1s, [] { return false; });
        handling = true;  // handles what ended at its deadline, and sleeps while at it
        lock.unlock();
        Clock::get().sleepFor(5ms);
        clock->removeDeadline(*own);
        done = true;
    });
    while (clock->nextDeadline() != start + 1s) std::this_thread::yield();
    clock->advanceTo(start + 1s);
    while (!handling) std::this_thread::yield();
    // Due and being handled: it holds the clock until its thread waits for the later time.
    while (clock->nextDeadline() != start + 1s + 5ms) std::this_thread::yield();
    EXPECT_FALSE(done);
    clock->advanceTo(start + 1s + 5ms);
    device.join();
    EXPECT_TRUE(done);
    EXPECT_FALSE(clock->nextDeadline().has_value());
}

TEST(ScaledClock, RunsFasterThanRealTime) {
    ScaledClock clock(200.0);
    auto realStart = std::chrono::steady_clock::now();
    Instant start = clock.now();
    clock.sleepFor(60s);
    EXPECT_GE(clock.now() - start, 60s);
    // 0.3 s of real time; a sleep of 60 s unscaled takes 60, however busy the machine is.
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, 30s);
}

TEST(ScopedClock, RestoresThePreviousClock) {
    Clock* before = &Clock::get();
    {
        ScopedClock scoped(std::make_shared<VirtualClock>());
        EXPECT_NE(&Clock::get(), before);
    }
    EXPECT_EQ(&Clock::get(), before);
}

}  // namespace
}  // namespace platform
