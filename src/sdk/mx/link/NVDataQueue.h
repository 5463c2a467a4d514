// A locked first-in-first-out queue of bytes between a transport's receiving side and its
// reader. No operation waits: an empty queue answers empty bytes at once. Safe from any thread.
// The bytes may be a secret (a PIN going out, a typed password coming in): storage the queue
// lets go of, and the bytes a pull or clear takes away, are wiped.
#pragma once

#include <cstdint>
#include <mutex>

#include "sdk/mx/model/Bytes.h"

namespace mx {

class NVQueue {
  public:
    virtual ~NVQueue() = default;
    virtual void push(ByteView bytes) = 0;
    virtual Bytes pull() = 0;
    virtual void clear() = 0;
    virtual std::uint32_t size() const = 0;
};

class NVDataQueue : public NVQueue {
  public:
    // The process-wide receive queue of the BLE transport.
    static NVDataQueue& sharedQueue();

    NVDataQueue() = default;
    NVDataQueue(const NVDataQueue&) = delete;
    NVDataQueue& operator=(const NVDataQueue&) = delete;

    // Appends at the end.
    void push(ByteView bytes) override;
    // At most `count` bytes from the front; they leave the queue.
    Bytes pull(std::uint32_t count);
    // Everything queued at the moment its size is read; bytes pushed in between stay.
    Bytes pull() override;
    void clear() override;
    std::uint32_t size() const override;

  private:
    mutable std::recursive_mutex lock_;
    Bytes queueDatas_;
};

}  // namespace mx
