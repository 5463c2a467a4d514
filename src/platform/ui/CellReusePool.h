// Cells kept for reuse by tables and collections: factories registered by reuse identifier,
// and cells of the previous load waiting to be dequeued again.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

template <class Cell>
class CellReusePool {
  public:
    using Factory = std::function<std::shared_ptr<Cell>()>;

    void registerFactory(const std::string& identifier, Factory factory) {
        factories_[identifier] = std::move(factory);
    }

    // A waiting cell (deselected), else a new one from the factory, else nothing.
    std::shared_ptr<Cell> dequeue(const std::string& identifier) {
        auto& waiting = waiting_[identifier];
        if (!waiting.empty()) {
            auto c = waiting.back();
            waiting.pop_back();
            c->setSelected(false);
            return c;
        }
        auto it = factories_.find(identifier);
        if (it == factories_.end() || !it->second) return nullptr;
        return it->second();
    }

    void recycle(const std::shared_ptr<Cell>& cell, const std::string& identifier) {
        if (!identifier.empty()) waiting_[identifier].push_back(cell);
    }

  private:
    std::map<std::string, Factory> factories_;
    std::map<std::string, std::vector<std::shared_ptr<Cell>>> waiting_;
};

}  // namespace platform::ui
