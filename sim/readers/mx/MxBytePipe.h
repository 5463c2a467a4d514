// One direction of the loopback between the host and the emulated reader: a byte queue whose
// reader can wait (on the platform clock) for bytes to arrive.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/core/Clock.h"
#include "platform/core/FollowedClock.h"
#include "sdk/mx/link/NVDataQueue.h"

namespace sim {

class MxBytePipe {
  public:
    void push(platform::ByteView bytes);
    // At most `count` bytes from the front.
    platform::Bytes pull(std::uint32_t count);
    std::uint32_t size() const { return queue_.size(); }
    void clear() { queue_.clear(); }
    // Waits until bytes are queued or `wait` of clock time has passed; true when bytes are there.
    // On a clock that follows the threads, a push that wakes the wait holds the clock for the
    // waiting thread, which keeps the hold until it next waits on the clock: time cannot run
    // through a time-out while the bytes sit unread on a thread that has not run yet.
    bool waitForBytes(platform::Duration wait);
    // Called after every push, on the pushing thread (a transport that forwards the bytes).
    void setPushHandler(std::function<void()> handler);

  private:
    mx::NVDataQueue queue_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::uint64_t pushes_ = 0;           // guarded by mutex_
    int waiting_ = 0;                    // guarded by mutex_
    platform::ClockHold wakeHold_;       // guarded by mutex_: taken by a push for the waiter
    std::function<void()> pushHandler_;  // guarded by mutex_
};

}  // namespace sim
