// Per-thread run loops: posted work (from any thread) and timers, run in order on the
// loop's thread. The main run loop is the application's; other threads get one on first use.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/core/Clock.h"

namespace platform {

class Timer;

class RunLoop {
  public:
    using Task = std::function<void()>;

    // The loop of the calling thread (created on first use; the main loop on the main thread).
    static RunLoop& current();
    // The application's main loop. It belongs to the thread that called bindMainThread(),
    // or else to the first thread that asks for it.
    static RunLoop& main();
    static bool isMainThread();
    // Makes the calling thread the main thread (start-up and test fixtures).
    static void bindMainThread();
    // A handle to the calling thread's loop that does not keep it alive: it expires when the
    // thread ends (the main loop's never does), so other threads can name this loop safely.
    static std::weak_ptr<RunLoop> currentHandle();
    // Lets go of the calling thread's loop, as the thread's end would: for a thread that goes on
    // to run other work (never the main thread's).
    static void releaseCurrent();

    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;
    ~RunLoop();

    // Queues `task` to run on this loop's thread; safe from any thread.
    void post(Task task);
    // Runs `task` after `delay` on this loop (a one-shot timer). Keep the timer to cancel it.
    std::shared_ptr<Timer> after(Duration delay, Task task);

    // Runs posted tasks and due timers until stop() or until the clock reaches `deadline`.
    void runUntil(Instant deadline);
    // Runs until stop().
    void run();
    // Runs everything that is ready now (tasks posted so far, due timers) without waiting;
    // returns the number of callbacks run.
    int drain();
    // Waits on the clock until work is ready, stop() is called or `deadline` passes;
    // returns true if work is ready.
    bool waitForWork(Instant deadline);
    // Waits at most `realTime` of wall time for a post (used by the test helper while
    // virtual time stands still).
    bool waitForPost(std::chrono::milliseconds realTime);
    void stop();
    // Called (on the posting thread, with the loop's lock held: it must not call back into the
    // loop) after every post, timer change and stop, so a loop that waits elsewhere (a window's
    // event queue) can be woken. None by default.
    void setWakeHook(std::function<void()> hook);
    // Drops every queued task and timer (test fixtures, between tests).
    void clear();

    // The earliest timer deadline on this loop, if any.
    std::optional<Instant> nextTimerDeadline() const;
    bool hasReadyWork() const;

  private:
    friend class Timer;
    explicit RunLoop(bool countsAsActivity);
    void addTimerLocked(const std::shared_ptr<Timer>& timer);
    void removeTimerLocked(Timer* timer);
    bool readyLocked(Instant now) const;

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Task> tasks_;
    std::multimap<Instant, std::shared_ptr<Timer>> timers_;
    std::uint64_t wakeups_ = 0;  // bumped by every post, timer change and stop
    bool stopRequested_ = false;
    std::function<void()> wakeHook_;
    const bool countsAsActivity_;  // posts to loops other than main count as work in flight
};

// Posts to the main loop.
inline void postMain(RunLoop::Task task) { RunLoop::main().post(std::move(task)); }

}  // namespace platform
