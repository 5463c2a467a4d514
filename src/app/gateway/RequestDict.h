// A request dictionary: text keys to text values in the order a builder adds them.
// "application" holds the operation name and "token" the token; every other entry becomes
// a child element of the envelope.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace app {

class RequestDict {
  public:
    using Entry = std::pair<std::string, std::string>;

    RequestDict() = default;
    RequestDict(std::initializer_list<Entry> entries) {
        for (const auto& e : entries) set(e.first, e.second);
    }

    // Replaces the value of an existing key in place, or appends the entry.
    void set(std::string_view key, std::string value) {
        for (auto& e : entries_)
            if (e.first == key) {
                e.second = std::move(value);
                return;
            }
        entries_.emplace_back(std::string(key), std::move(value));
    }
    const std::string* find(std::string_view key) const {
        for (const auto& e : entries_)
            if (e.first == key) return &e.second;
        return nullptr;
    }
    const std::vector<Entry>& entries() const { return entries_; }

  private:
    std::vector<Entry> entries_;
};

}  // namespace app
