// One direction of the loopback between the host and the emulated reader: a byte queue whose
// reader can wait (on the platform clock) for bytes to arrive.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/core/Clock.h"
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
    bool waitForBytes(platform::Duration wait);

  private:
    mx::NVDataQueue queue_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::uint64_t pushes_ = 0;  // guarded by mutex_
};

}  // namespace sim
