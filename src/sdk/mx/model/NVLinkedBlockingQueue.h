// A locked list used as a queue by the worker kernel: push appends, pull takes the newest
// element, poll waits (on the platform clock) until there is one.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

#include "platform/core/Clock.h"

namespace mx {

template <class T>
class NVLinkedBlockingQueue {
  public:
    void push(T value) {
        std::lock_guard lock(mutex_);
        queueArray_.push_back(std::move(value));
    }

    // The newest element, or none when empty.
    std::optional<T> pull() {
        std::lock_guard lock(mutex_);
        if (queueArray_.empty()) return std::nullopt;
        T value = std::move(queueArray_.back());
        queueArray_.pop_back();
        return value;
    }

    // Pulls, sleeping `interval` seconds between attempts, until an element comes.
    T poll(double interval) {
        const auto pause = std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(interval));
        while (true) {
            if (auto value = pull()) return std::move(*value);
            platform::Clock::get().sleepFor(pause);
        }
    }

    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return queueArray_.size();
    }

    void clear() {
        std::lock_guard lock(mutex_);
        queueArray_.clear();
    }

  private:
    mutable std::mutex mutex_;
    std::deque<T> queueArray_;
};

}  // namespace mx
