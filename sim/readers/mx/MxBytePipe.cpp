#include "sim/readers/mx/MxBytePipe.h"

#include <utility>

namespace sim {

void MxBytePipe::push(platform::ByteView bytes) {
    std::function<void()> handler;
    {
        // Queued under the lock, so a waiter either finds the bytes before it waits or is
        // counted as waiting here.
        std::lock_guard lock(mutex_);
        queue_.push(bytes);
        ++pushes_;
        if (waiting_ > 0 && !wakeHold_) wakeHold_ = platform::ClockHold::take();
        cv_.notify_all();
        handler = pushHandler_;
    }
    if (handler) handler();
}

void MxBytePipe::setPushHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    pushHandler_ = std::move(handler);
}

platform::Bytes MxBytePipe::pull(std::uint32_t count) { return queue_.pull(count); }

bool MxBytePipe::waitForBytes(platform::Duration wait) {
    platform::Clock& clock = platform::Clock::get();
    std::unique_lock lock(mutex_);
    // Bytes already here are read on the wake-up the caller still holds.
    if (queue_.size() > 0) return true;
    const std::uint64_t seen = pushes_;
    ++waiting_;
    clock.waitUntil(lock, cv_, clock.now() + wait, [&] { return pushes_ != seen || queue_.size() > 0; });
    --waiting_;
    std::exchange(wakeHold_, {}).keepAsWake();
    return queue_.size() > 0;
}

}  // namespace sim
