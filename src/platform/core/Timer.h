// One-shot and repeating timers that belong to a run loop and fire on its thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "platform/core/Clock.h"

namespace platform {

class RunLoop;

class Timer : public std::enable_shared_from_this<Timer> {
  public:
    using Callback = std::function<void(Timer&)>;

    // Schedules a timer on `loop`, first firing `interval` from now. The loop keeps it alive
    // until it is invalidated; a one-shot timer invalidates itself when it fires.
    static std::shared_ptr<Timer> scheduled(RunLoop& loop, Duration interval, bool repeats, Callback callback);
    // Same, on the calling thread's loop.
    static std::shared_ptr<Timer> scheduled(Duration interval, bool repeats, Callback callback);

    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Safe from any thread; the callback will not start afterwards.
    void invalidate();
    bool isValid() const { return valid_.load(std::memory_order_acquire); }
    Instant fireDate() const;
    // Moves the next firing; a date in the past fires on the loop's next turn.
    void setFireDate(Instant date);
    // Runs the callback now, on the calling thread. A one-shot timer is invalidated; a
    // repeating timer keeps its schedule.
    void fire();
    Duration interval() const { return interval_; }

  private:
    friend class RunLoop;
    Timer(RunLoop* loop, Duration interval, bool repeats, Callback callback);
    void firedByLoop(Instant now);

    RunLoop* loop_;  // cleared when the loop goes away; guarded by the loop's mutex
    const Duration interval_;
    const bool repeats_;
    Callback callback_;
    Instant fireDate_;  // guarded by the loop's mutex
    std::atomic<bool> valid_{true};
    Clock::DeadlineId deadlineId_ = 0;
    Clock* deadlineClock_ = nullptr;
    bool inLoop_ = false;  // guarded by the loop's mutex
};

}  // namespace platform
