// The loopback's byte pipe on virtual time that follows the threads.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "platform/core/FollowedClock.h"
#include "platform/core/Queue.h"
#include "platform/core/RunLoop.h"
#include "platform/core/TestLoop.h"
#include "sim/readers/mx/MxBytePipe.h"

namespace {

using namespace std::chrono_literals;

// The host's reader is a plain thread woken by the push. Time must not move between the push and
// what that thread does with the bytes, however late it runs: here it is slow (20 ms of real time)
// once woken, and the main loop has a timer at 2 s that time would otherwise jump to.
TEST(MxBytePipe, APushHoldsTheClockUntilTheWokenReaderWaitsAgain) {
    platform::RunLoop::bindMainThread();
    auto clock = std::make_shared<platform::VirtualClock>();
    platform::ScopedClock scoped(clock);
    platform::FollowingThreads follows(*clock);
    auto pipe = std::make_shared<sim::MxBytePipe>();
    const platform::Instant start = clock->now();

    // The thread owns what it touches: a failed test does not wait for it.
    auto outcome = std::make_shared<std::promise<std::pair<bool, platform::Duration>>>();
    auto result = outcome->get_future();
    platform::startThread("pipe-reader", [pipe, outcome, start] {
        const bool got = pipe->waitForBytes(5s);
        std::this_thread::sleep_for(20ms);
        outcome->set_value({got, platform::now() - start});
    }).detach();
    platform::SerialQueue writer("pipe-writer");
    writer.asyncAfter(1s, [pipe] { pipe->push(platform::Bytes{0x02, 0x00}); });
    auto later = platform::RunLoop::main().after(2s, [] {});

    ASSERT_TRUE(
        platform::runMainUntil([&] { return result.wait_for(0s) == std::future_status::ready; }, {.virtualLimit = 60s}))
        << "the reader thread never came back";
    const auto [got, at] = result.get();
    EXPECT_TRUE(got) << "the wait ended without the bytes";
    EXPECT_EQ(at, 1s) << "time moved on while the woken reader had the bytes";
    platform::RunLoop::main().clear();
}

}  // namespace
