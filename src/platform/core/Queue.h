// Dispatch queues: labelled serial queues (one worker thread each, with its own run loop)
// and the elastic global queue. Queued and running tasks count as activity.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/core/Clock.h"

namespace platform {

class RunLoop;
class Timer;

class SerialQueue {
  public:
    using Task = std::function<void()>;

    explicit SerialQueue(std::string label);
    // Runs what is queued, then ends the worker thread.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return label_; }
    void async(Task task);
    // Runs `task` on the queue and waits for it; runs it inline if called from the queue itself.
    void sync(const Task& task);
    std::shared_ptr<Timer> asyncAfter(Duration delay, Task task);
    bool isCurrent() const;
    // The run loop of the worker thread (for timers owned by objects living on this queue).
    RunLoop& loop();

  private:
    std::string label_;
    RunLoop* loop_ = nullptr;
    std::thread thread_;
};

// The global concurrent queue: every task gets a worker at once (threads are reused).
class GlobalQueue {
  public:
    static void async(std::function<void()> task);
    static void asyncAfter(Duration delay, std::function<void()> task);
};

// Starts a named thread. Only the platform layer starts threads; everything else uses
// queues or this.
std::thread startThread(const std::string& name, std::function<void()> body);

}  // namespace platform
