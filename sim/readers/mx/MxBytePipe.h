// One direction of the loopback between the host and the emulated reader: a byte queue whose
// reader can wait (on the platform clock) for bytes to arrive.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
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
    // Called after every push, on the pushing thread (a transport that forwards the bytes).
    void setPushHandler(std::function<void()> handler);

  private:
    mx::NVDataQueue queue_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::uint64_t pushes_ = 0;           // guarded by mutex_
    std::function<void()> pushHandler_;  // guarded by mutex_
};

}  // namespace sim
