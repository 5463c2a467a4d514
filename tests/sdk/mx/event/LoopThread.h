// Test helper: a thread that serves its own run loop until stopped, and names it by handle.
#pragma once

#include <future>
#include <latch>
#include <memory>
#include <thread>

#include "platform/core/Queue.h"
#include "platform/core/RunLoop.h"

namespace mx::test {

class LoopThread {
  public:
    // With `holdUntilStart`, the thread has a loop but does not serve it until start().
    explicit LoopThread(bool holdUntilStart = false) : hold_(holdUntilStart ? 1 : 0), started_(!holdUntilStart) {
        std::promise<std::weak_ptr<platform::RunLoop>> handle;
        auto ready = handle.get_future();
        thread_ = platform::startThread("mx-test-loop", [this, &handle] {
            handle.set_value(platform::RunLoop::currentHandle());
            id_ = std::this_thread::get_id();
            hold_.wait();
            platform::RunLoop::current().run();
        });
        handle_ = ready.get();
    }
    ~LoopThread() { stop(); }

    // Lets a held thread serve its loop (a thread that was not held already does).
    void start() {
        if (!started_) hold_.count_down();
        started_ = true;
    }
    // Stops the loop and ends the thread; its handle expires.
    void stop() {
        if (!thread_.joinable()) return;
        start();
        // The stop goes through the loop's queue: a stop asked for before the thread has begun
        // to run its loop would be forgotten when the run begins, and the join would wait for good.
        if (auto loop = handle_.lock()) loop->post([raw = loop.get()] { raw->stop(); });
        thread_.join();
    }
    const std::weak_ptr<platform::RunLoop>& handle() const { return handle_; }
    std::thread::id id() const { return id_; }

  private:
    std::latch hold_;
    bool started_ = false;
    std::thread::id id_;
    std::weak_ptr<platform::RunLoop> handle_;
    platform::Thread thread_;
};

}  // namespace mx::test
