// The time-out utilities offered beside the annunciators: a timer whose action runs on a worker
// thread of its own (as NVTimer), and a run-loop waiter with a time-out.
#pragma once

#include <any>
#include <memory>

#include "sdk/mx/link/NVRunLoopWaiter.h"
#include "sdk/mx/link/NVTimer.h"

namespace mx {

class NVThreadTimer : public NVTimer {
  public:
    // A fired timer: once after `interval` seconds, or at once and after every interval.
    static std::shared_ptr<NVThreadTimer> scheduledTimerWithTimeInterval(double interval, std::weak_ptr<void> target,
                                                                         Action action, std::any userInfo,
                                                                         bool repeats) {
        auto timer = std::make_shared<NVThreadTimer>();
        schedule(*timer, interval, std::move(target), std::move(action), std::move(userInfo), repeats);
        return timer;
    }
};

// wait() until invoke(); wait(seconds) until invoke() or the time-out, on the calling thread's
// run loop.
class NVRunLoopTimeWaiter : public NVRunLoopWaiter {};

}  // namespace mx
