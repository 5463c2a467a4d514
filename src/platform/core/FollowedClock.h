// A virtual clock that follows the threads, for tests whose main thread calls APIs that block
// (an open, a synchronous command):
// - the main thread, while it waits on the clock, moves it on to the next deadline whenever no
//   work is in flight, by the run-until helper's rule;
// - a thread woken by its deadline holds the clock at that instant until it waits on the clock
//   again, finishes its queue task or ends, so time never runs past what that thread still does
//   with the wake-up (a poll that found bytes, a sweep that ends a request); a thread woken by a
//   notify does the same when its waker took a ClockHold for it (below);
// - a queue task that blocks on the clock (an SDK call made on the global queue) is no work in
//   flight while it waits; once other work has ended, time waits until the task has looked
//   again whether what it waits for has come, and a task that found it counts again at once.
// One clock at a time follows; none by default.
#pragma once

#include <chrono>
#include <thread>

#include "platform/core/Activity.h"
#include "platform/core/Clock.h"

namespace platform {

// Work in flight when a clock starts to follow (a task an earlier test left sleeping on its own
// clock) is not this clock's: it is counted out until it ends.
void followThreads(VirtualClock& clock, bool on);
bool followsThreads(const Clock& clock);
// Whether no work is in flight, for the run-until helper and a driving main thread. A blocked
// task that has not looked since work last ended counts as in flight (and is woken to look).
bool nothingInFlight();
// Whether no work has ended since the calling thread's last nothingInFlight() that was true: a
// driving thread asks again just before it moves time, since a wake-up handled meanwhile may
// have readied a blocked task.
bool nothingEndedSinceCheck();
// Lets go of the calling thread's held wake-up, if any (queue workers between tasks).
void releaseHeldWake();

// Holds the clock that follows the threads at the instant it was taken. A thread that wakes
// another by a notify (bytes queued for a reader thread that is no queue task) takes one, so
// time cannot run past what the woken thread does with them before it has even run; the woken
// thread keeps it as its own wake-up, held until it next waits on the clock. Empty when no clock
// follows; let go when dropped.
class ClockHold {
  public:
    ClockHold() = default;
    static ClockHold take();
    // The calling thread holds the clock from now on as if its own deadline had woken it.
    void keepAsWake();
    explicit operator bool() const { return clock_ != nullptr; }
    ~ClockHold();
    ClockHold(ClockHold&& other) noexcept;
    ClockHold& operator=(ClockHold&& other) noexcept;
    ClockHold(const ClockHold&) = delete;
    ClockHold& operator=(const ClockHold&) = delete;

  private:
    void release();

    VirtualClock* clock_ = nullptr;
    Clock::DeadlineId id_ = 0;
};

// `clock` follows the threads for the scope (tests). Work an earlier test left in flight is
// let end first (for up to `settle` of real time): counted out, it would hide as much of this
// clock's own work from the count when it ends while that work starts.
class FollowingThreads {
  public:
    explicit FollowingThreads(VirtualClock& clock, std::chrono::milliseconds settle = std::chrono::seconds(10))
        : clock_(clock) {
        const auto until = std::chrono::steady_clock::now() + settle;
        while (Activity::busy() > 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        followThreads(clock_, true);
    }
    ~FollowingThreads() { followThreads(clock_, false); }
    FollowingThreads(const FollowingThreads&) = delete;
    FollowingThreads& operator=(const FollowingThreads&) = delete;

  private:
    VirtualClock& clock_;
};

}  // namespace platform
