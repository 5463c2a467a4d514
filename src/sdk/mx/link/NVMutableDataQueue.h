// The audio link's locked queues: bytes of the answer being put together, and frames waiting
// while the output is busy. Both may carry a secret (a PIN going out, a typed password coming
// in): what leaves them is wiped from their storage.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <type_traits>

#include "sdk/mx/model/Bytes.h"
#include "sdk/mx/model/Wipe.h"

namespace mx {

// A byte FIFO; every operation holds its recursive lock.
class NVMutableDataQueue {
  public:
    // The process-wide queue the audio link collects answers in.
    static NVMutableDataQueue& sharedQueue();

    void push(ByteView bytes) {
        std::lock_guard lock(lock_);
        appendWiping(data_, bytes);
    }
    // The first `count` bytes (all of them when there are no more).
    Bytes pull(std::size_t count) {
        std::lock_guard lock(lock_);
        return takeFrontWiping(data_, count);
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
        clearWiping(data_);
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
        // Rebuilt rather than erased: erasing would move the others over the leaving ones'
        // storage and free it unwiped.
        std::deque<T> kept;
        for (auto& item : items_) {
            if (item == first)
                wipe(item);
            else
                kept.push_back(std::move(item));
        }
        items_.swap(kept);
        return first;
    }
    std::size_t size() const {
        std::lock_guard lock(lock_);
        return items_.size();
    }
    void clear() {
        std::lock_guard lock(lock_);
        for (auto& item : items_) wipe(item);
        items_.clear();
    }

  private:
    // Queued frames may carry a secret: byte strings are wiped as they leave.
    static void wipe(T& item) {
        if constexpr (std::is_same_v<T, Bytes>) clearWiping(item);
    }

    mutable std::recursive_mutex lock_;
    std::deque<T> items_;
};

}  // namespace mx
