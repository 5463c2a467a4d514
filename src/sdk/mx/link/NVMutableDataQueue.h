// The audio link's locked queues: bytes of the answer being put together, and frames waiting
// while the output is busy.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "sdk/mx/model/Bytes.h"

namespace mx {

// A byte FIFO; every operation holds its recursive lock.
class NVMutableDataQueue {
  public:
    // The process-wide queue the audio link collects answers in.
    static NVMutableDataQueue& sharedQueue();

    void push(ByteView bytes) {
        std::lock_guard lock(lock_);
        data_.insert(data_.end(), bytes.begin(), bytes.end());
    }
    // The first `count` bytes (all of them when there are no more).
    Bytes pull(std::size_t count) {
        std::lock_guard lock(lock_);
        const std::size_t n = std::min(count, data_.size());
        Bytes out(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(n));
        data_.erase(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(n));
        return out;
    }
    Bytes pull() {
        std::lock_guard lock(lock_);
        Bytes out;
        out.swap(data_);
        return out;
    }
    std::size_t size() const {
        std::lock_guard lock(lock_);
        return data_.size();
    }
    void clear() {
        std::lock_guard lock(lock_);
        data_.clear();
    }

  private:
    mutable std::recursive_mutex lock_;
    Bytes data_;
};

// An object FIFO; pull takes the oldest element and every element equal to it, so identical
// entries queued twice leave together.
template <class T>
class NVObjectQueue {
  public:
    void push(std::optional<T> value) {
        if (!value) return;
        std::lock_guard lock(lock_);
        items_.push_back(std::move(*value));
    }
    std::optional<T> pull() {
        std::lock_guard lock(lock_);
        if (items_.empty()) return std::nullopt;
        T first = items_.front();
        items_.erase(std::remove(items_.begin(), items_.end(), first), items_.end());
        return first;
    }
    std::size_t size() const {
        std::lock_guard lock(lock_);
        return items_.size();
    }
    void clear() {
        std::lock_guard lock(lock_);
        items_.clear();
    }

  private:
    mutable std::recursive_mutex lock_;
    std::deque<T> items_;
};

}  // namespace mx
