// Per-thread run loops: posted work (from any thread) and timers, run in order on the
// loop's thread. The main run loop is the application's; other threads get one on first use.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <condition_variable>
#include <thread>

#include "platform/core/Clock.h"

namespace platform {

class Timer;

class RunLoop {
public:
    using Task = std::function<void()>;

    // The loop of the calling thread (created on first use).
    static RunLoop& current();
    // The application's main loop. It belongs to the thread that first runs it (or that
    // called bindMainThread()).
    static RunLoop& main();
    static bool isMainThread();
    // Makes the calling thread the main thread (start-up and test fixtures).
    static void bindMainThread();

    RunLoop();
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // Queues `task` to run on this loop's thread; safe from any thread.
    void post(Task task);
    // Runs `task` after `delay` on this loop (a one-shot timer). Keep the timer to cancel it.
    std::shared_ptr<Timer> after(Duration delay, Task task);

    // Runs posted tasks and due timers until stop() or until the clock reaches `deadline`.
    void runUntil(Instant deadline);
    // Runs until stop().
    void run();
    // Runs everything that is ready now (posted tasks, due timers) without waiting; returns
    // the number of callbacks run.
    int drain();
    // Waits (on the clock) until work is ready or `deadline`; returns true if work is ready.
    bool waitForWork(Instant deadline);
    void stop();

    // The earliest timer deadline on this loop, if any.
    std::optional<Instant> nextTimerDeadline() const;
    bool hasReadyWork() const;

private:
    friend class Timer;
    void addTimer(const std::shared_ptr<Timer>& timer);
    void removeTimer(Timer* timer);
    bool readyLocked(Instant now) const;

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Task> tasks_;
    std::multimap<Instant, std::shared_ptr<Timer>> timers_;
    bool stopRequested_ = false;
    bool countsAsActivity_ = false;  // posts to non-main loops count as work in flight
    std::thread::id owner_;
};

// Posts to the main loop.
inline void postMain(RunLoop::Task task) { RunLoop::main().post(std::move(task)); }

}  // namespace platform
