#include "sim/readers/mx/MxBytePipe.h"

namespace sim {

void MxBytePipe::push(platform::ByteView bytes) {
    queue_.push(bytes);
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        ++pushes_;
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
    const std::uint64_t seen = pushes_;
    clock.waitUntil(lock, cv_, clock.now() + wait, [&] { return pushes_ != seen || queue_.size() > 0; });
    return queue_.size() > 0;
}

}  // namespace sim
