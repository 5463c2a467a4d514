// Running a call on the main thread, for the sessions' listener calls that must happen there.
#pragma once

#include <functional>

namespace itavo {

// Runs `task` on the main thread: at once when already there; otherwise posted to the main
// loop, and when `wait` is set the caller waits for it (a task the main loop drops unrun
// ends the wait too). `fromQueueTask`: the caller runs a queue task, whose work counts as in
// flight; it stops counting while it waits, so a main thread asleep on the clock is not waited for.
void onMain(bool wait, std::function<void()> task, bool fromQueueTask = false);
inline void onMainAndWait(std::function<void()> task, bool fromQueueTask = false) {
    onMain(true, std::move(task), fromQueueTask);
}

}  // namespace itavo
