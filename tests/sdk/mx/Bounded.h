// Test helper: runs a body that may block on a thread of its own and waits for it a bounded
// time, so a body that never returns fails the test instead of hanging it.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>

#include "platform/core/Queue.h"

namespace mx::test {

template <class T>
class Bounded {
  public:
    explicit Bounded(std::function<T()> body) {
        auto promise = std::make_shared<std::promise<T>>();
        future_ = promise->get_future();
        platform::startThread("mx-test", [promise, body = std::move(body)] { promise->set_value(body()); }).detach();
    }
    // Whether the body returned within `limit` of real time (its thread is left behind if not). The
    // default only ends a hang: a loaded machine may take long to run the body.
    bool finished(std::chrono::milliseconds limit = std::chrono::minutes(3)) {
        return future_.wait_for(limit) == std::future_status::ready;
    }
    T result() { return future_.get(); }

  private:
    std::future<T> future_;
};

}  // namespace mx::test
