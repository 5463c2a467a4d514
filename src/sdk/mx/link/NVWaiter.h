// Blocking a thread until a callback arrives, without semaphores: the waiting thread keeps
// serving its own run loop, so work queued to it (timers, bus deliveries) still runs, until the
// wait is ended from any thread. A wait ended before it began returns at once.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

namespace platform {
class RunLoop;
}

namespace mx {

class NVWaiter {
  public:
    virtual ~NVWaiter() = default;
    virtual void wait() = 0;
    // Ends the wait; safe from any thread, never blocks.
    virtual void invoke() = 0;
    virtual bool isWaiting() const = 0;
    virtual void setIsWaiting(bool waiting) = 0;
};

namespace detail {

// The run loop of a waiting thread, and the flag that ends its wait.
class WaitLoop {
  public:
    // Serves the calling thread's run loop until the flag is set (tested first).
    void run();
    // Sets the flag and wakes the waiting thread, if one waits.
    void end();
    bool ended() const { return ended_.load(); }

  private:
    std::mutex mutex_;
    std::weak_ptr<platform::RunLoop> loop_;
    std::atomic<bool> ended_{false};
};

}  // namespace detail

}  // namespace mx
