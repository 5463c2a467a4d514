// One-shot and repeating timers that belong to a run loop and fire on its thread.
#pragma once

#include <functional>
#include <memory>

#include "platform/core/Clock.h"

namespace platform {

class RunLoop;

class Timer : public std::enable_shared_from_this<Timer> {
public:
    using Callback = std::function<void(Timer&)>;

    // Schedules a timer on `loop`; the loop keeps it alive until it is invalidated
    // (a one-shot timer invalidates itself after firing).
    static std::shared_ptr<Timer> scheduled(RunLoop& loop, Duration interval, bool repeats, Callback callback);
    // Same, on the calling thread's loop.
    static std::shared_ptr<Timer> scheduled(Duration interval, bool repeats, Callback callback);

    ~Timer();

    void invalidate();
    bool isValid() const;
    Instant fireDate() const;
    // Moves the next firing; a date in the past fires on the loop's next turn.
    void setFireDate(Instant date);
    // Fires now, on the calling thread, without changing the schedule of a repeating timer.
    void fire();
    Duration interval() const { return interval_; }

    Timer(RunLoop& loop, Duration interval, bool repeats, Callback callback);

private:
    friend class RunLoop;
    void fired();  // called by the loop

    RunLoop* loop_;
    Duration interval_;
    bool repeats_;
    Callback callback_;
    Instant fireDate_;
    bool valid_ = true;
    Clock::DeadlineId deadlineId_ = 0;
};

}  // namespace platform
