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

// A thread that startThread() started: used as a std::thread is (joined or detached before it
// goes), but the thread under it may have run earlier bodies and go on to run later ones.
// Joining waits for the body to end and for the thread to let go of what a thread's end lets go
// of (its run loop, a held wake-up).
class Thread {
  public:
    Thread() = default;
    Thread(Thread&&) noexcept = default;
    Thread& operator=(Thread&& other) noexcept;  // over a joinable thread: ends the process
    ~Thread();                                   // joinable: ends the process
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    bool joinable() const { return run_ != nullptr; }
    std::thread::id get_id() const;
    void join();
    void detach() { run_.reset(); }

    struct Run;  // one body on one thread

  private:
    friend Thread startThread(const std::string& name, std::function<void()> body);
    explicit Thread(std::shared_ptr<Run> run) : run_(std::move(run)) {}
    std::shared_ptr<Run> run_;
};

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
    // Whether the calling thread is a serial queue's worker (any queue's).
    static bool onAnyQueue();
    // The run loop of the worker thread (for timers owned by objects living on this queue).
    RunLoop& loop();

  private:
    std::string label_;
    RunLoop* loop_ = nullptr;
    Thread thread_;
};

// The global concurrent queue: every task gets a worker at once (threads are reused).
class GlobalQueue {
  public:
    static void async(std::function<void()> task);
    static void asyncAfter(Duration delay, std::function<void()> task);
};

// Runs `body` on a thread of its own, named `name`. A thread whose body has ended waits a few
// seconds for the next body before it ends, since starting a thread costs more than a short
// body does. Only the platform layer starts threads; everything else uses queues or this.
Thread startThread(const std::string& name, std::function<void()> body);

}  // namespace platform
