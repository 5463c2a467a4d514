// The waiter with an optional time-out: wait() until invoke(), wait(seconds) until invoke() or
// the time-out, whichever comes first (the caller tells them apart by its own state). One
// waiter serves one wait; a second thread that waits on it waits for the first to finish.
#pragma once

#include <memory>
#include <mutex>

#include "sdk/mx/link/NVWaiter.h"

namespace platform {
class Timer;
}

namespace mx {

class NVRunLoopWaiter : public NVWaiter {
  public:
    NVRunLoopWaiter() = default;
    ~NVRunLoopWaiter() override;
    NVRunLoopWaiter(const NVRunLoopWaiter&) = delete;
    NVRunLoopWaiter& operator=(const NVRunLoopWaiter&) = delete;

    void wait() override;
    // A one-shot timer of `seconds` on the calling thread's run loop ends the wait if invoke()
    // does not come first; no timer is left behind either way.
    void wait(double seconds);
    void invoke() override;
    bool isWaiting() const override { return isWaiting_.load(); }
    void setIsWaiting(bool waiting) override { isWaiting_.store(waiting); }

  private:
    std::recursive_mutex waitLock_;
    std::mutex timerMutex_;
    std::shared_ptr<platform::Timer> timer_;
    detail::WaitLoop loop_;
    std::atomic<bool> isWaiting_{false};
};

// The waiter without time-out.
class NVWaiterObject : public NVWaiter {
  public:
    void wait() override;
    void invoke() override;
    bool isWaiting() const override { return isWaiting_.load(); }
    void setIsWaiting(bool waiting) override { isWaiting_.store(waiting); }
    bool isShouldExit() const { return loop_.ended(); }

  private:
    std::recursive_mutex waitLock_;
    detail::WaitLoop loop_;
    std::atomic<bool> isWaiting_{false};
};

}  // namespace mx
