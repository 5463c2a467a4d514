// Runs the main loop until a condition holds. Under a VirtualClock it jumps time to the
// next deadline whenever the loop is idle and no work is in flight, so tests never sleep
// through a time-out; under other clocks it just runs the loop.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "platform/core/Clock.h"

namespace platform {

struct RunLimits {
    Duration virtualLimit = std::chrono::minutes(10);  // clock time allowed to pass
    // Wall time before giving up: a guard against a hang, never a budget (a loaded machine may
    // take minutes over what takes seconds alone).
    std::chrono::milliseconds realLimit = std::chrono::minutes(3);
};

// Returns true when `done()` became true, false when a limit was reached first.
bool runMainUntil(const std::function<bool()>& done, RunLimits limits = {});
// Whether the calling thread is in the `done()` of a runMainUntil: what a condition does there is a
// try, made again at each step until it holds (a test's wait that taps until the tap is taken).
bool isTryingCondition();
// Runs the main loop for `d` of clock time (advancing a virtual clock through every deadline
// on the way), or until `realLimit` of wall time has passed.
void runMainFor(Duration d, std::chrono::milliseconds realLimit = std::chrono::minutes(3));

// Instants a wait may run a virtual clock to as to a timer's deadline although no timer holds
// them: a view's timed move ends by the clock alone, and a wait for a tap on it would otherwise
// stall. `earliest` gives the first such instant after `now` (none: there is none); one source
// at a time, an empty function removes it. Main thread.
void setClockDeadlines(std::function<std::optional<Instant>(Instant now)> earliest);

// The CPU time the helper has spent in this process waiting for other threads between its steps:
// the driver's own share, which a benchmark keeps apart from the work it drives.
std::chrono::nanoseconds helperWaitCpu();
// The CPU time the helper has spent in this process on its own looks between the main loop's
// tasks: calls of `done()`, and what it checks before it waits or moves time. Neither its waits
// nor the tasks it runs count here.
std::chrono::nanoseconds helperCheckCpu();

}  // namespace platform
