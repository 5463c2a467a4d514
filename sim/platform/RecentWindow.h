// What a simulator remembers of its exchanges for tests and tools: the newest ones, at most a
// number of them and about a number of bytes (the newest one is always kept), and the count of
// all so far. A long run, or a client sending huge requests, cannot grow it without bound.
#pragma once

#include <cstddef>
#include <deque>
#include <utility>
#include <vector>

namespace sim {

struct WindowLimits {
    std::size_t maxCount = 100;
    std::size_t maxBytes = 64u << 20;
};

// Not synchronised: its owner holds a lock around it.
template <typename T>
class RecentWindow {
  public:
    explicit RecentWindow(WindowLimits limits = {}) : limits_(limits) {}

    // Adds `item`, which holds about `bytes` bytes, and drops the oldest past the limits.
    void push(T item, std::size_t bytes) {
        items_.emplace_back(std::move(item), bytes);
        bytes_ += bytes;
        ++total_;
        while (items_.size() > 1 && (items_.size() > limits_.maxCount || bytes_ > limits_.maxBytes)) {
            bytes_ -= items_.front().second;
            items_.pop_front();
        }
    }

    // The kept items, oldest first.
    std::vector<T> items() const {
        std::vector<T> out;
        out.reserve(items_.size());
        for (const auto& [item, bytes] : items_) out.push_back(item);
        return out;
    }

    // Every item pushed so far, kept or not.
    std::size_t total() const { return total_; }

  private:
    WindowLimits limits_;
    std::deque<std::pair<T, std::size_t>> items_;
    std::size_t bytes_ = 0;
    std::size_t total_ = 0;
};

}  // namespace sim
