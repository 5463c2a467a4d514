// Test helpers of the device rigs on virtual time that follows the threads: the main thread moves
// the clock while it waits, so each wait ends when what it waits for happens, however busy the
// machine is. The only real-time bound is driveUntil's minute, a guard against a hang.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include "platform/core/Activity.h"
#include "platform/core/TestLoop.h"
#include "tests/sdk/mx/Bounded.h"
#include "tests/sdk/mx/link/LinkFixtures.h"

namespace mx::test {

// Drives time until the body that runs beside the main thread has returned.
template <class T>
bool hasReturned(Bounded<T>& call) {
    return driveUntil([&] { return call.finished(std::chrono::milliseconds(0)); });
}

// Drives time until at least `n` events have been recorded.
inline bool recorded(const EventRecorder& events, std::size_t n) {
    return driveUntil([&] { return events.events().size() >= n; });
}

// Runs a call that writes to the reader and then blocks outside the clock (a cancel or a reset
// waits for the link that a pending request holds until the reader answers) beside the main
// thread, which drives time until the call has returned. Time stands still until `reached()` (its
// request is at the reader): the call's thread does not count as work, so time could otherwise
// pass the pending request's time-out before the call has even begun.
inline ::testing::AssertionResult runBeside(std::function<void()> call, const std::function<bool()>& reached) {
    auto starting = std::make_unique<platform::Activity::Token>();
    Bounded<bool> beside([call = std::move(call)] {
        call();
        return true;
    });
    if (!driveUntil(reached)) return ::testing::AssertionFailure() << "the call never reached the reader";
    starting.reset();
    if (!hasReturned(beside)) return ::testing::AssertionFailure() << "the call never returned";
    return ::testing::AssertionSuccess();
}

// Lets `span` of clock time pass, through every deadline on the way, for a check that something
// does not come: whatever was still on its way or waited for a time-out inside the span has
// arrived by then.
inline void letTimePass(platform::Duration span = std::chrono::seconds(2)) {
    platform::runMainFor(span, std::chrono::seconds(60));
}

}  // namespace mx::test
