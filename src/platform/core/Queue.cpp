// Serial queues (a worker thread with its own run loop), the global queue and named threads.
#include "platform/core/Queue.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>

#include "platform/core/Activity.h"
#include "platform/core/FollowedClock.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Timer.h"

namespace platform {

namespace {
thread_local RunLoop* tlQueueLoop = nullptr;
}

std::thread startThread(const std::string& name, std::function<void()> body) {
    // The thread counts as work in flight until its body starts, so virtual time does not
    // run ahead of a thread that has not begun yet.
    auto starting = std::make_shared<Activity::Token>();
    return std::thread([name, body = std::move(body), starting] {
        // Linux limits thread names to 15 bytes.
        pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
        starting->release();
        body();
    });
}

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)) {
    std::promise<RunLoop*> ready;
    auto loopFuture = ready.get_future();
    thread_ = startThread(label_, [&ready] {
        RunLoop& loop = RunLoop::current();
        tlQueueLoop = &loop;
        ready.set_value(&loop);
        loop.run();
    });
    loop_ = loopFuture.get();
}

SerialQueue::~SerialQueue() {
    RunLoop* loop = loop_;
    loop->post([loop] { loop->stop(); });
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach();  // the queue is being destroyed by one of its own tasks
        else
            thread_.join();
    }
}

void SerialQueue::async(Task task) { loop_->post(std::move(task)); }

void SerialQueue::sync(const Task& task) {
    if (isCurrent()) {
        task();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    loop_->post([&] {
        task();
        done.set_value();
    });
    finished.wait();
}

std::shared_ptr<Timer> SerialQueue::asyncAfter(Duration delay, Task task) {
    return loop_->after(delay, std::move(task));
}

bool SerialQueue::isCurrent() const { return tlQueueLoop == loop_; }

RunLoop& SerialQueue::loop() { return *loop_; }

// --- GlobalQueue: an elastic pool. Idle workers wait for work and leave after a while.

namespace {

class Pool {
  public:
    static Pool& instance() {
        static Pool* pool = new Pool();  // never destroyed: workers are detached
        return *pool;
    }

    void async(std::function<void()> task) {
        std::unique_lock lock(mutex_);
        Activity::enter();
        tasks_.push_back(std::move(task));
        if (idle_ > 0) cv_.notify_one();
        // Idle workers not yet awake take the tasks queued before this one first: only as many
        // queued tasks as there are idle workers go without a new one.
        if (tasks_.size() <= static_cast<std::size_t>(idle_)) return;
        if (workers_ >= kMaxWorkers) return;  // a busy worker will take it
        ++workers_;
        lock.unlock();
        startThread("global-queue", [this] { work(); }).detach();
    }

    SerialQueue& timers() { return timers_; }

  private:
    static constexpr int kMaxWorkers = 64;

    void work() {
        std::unique_lock lock(mutex_);
        while (true) {
            if (tasks_.empty()) {
                ++idle_;
                // Waiting for work is not waiting on clock time: real seconds are right here.
                bool got = cv_.wait_for(lock, std::chrono::seconds(5), [this] { return !tasks_.empty(); });
                --idle_;
                if (!got) {
                    --workers_;
                    return;
                }
            }
            auto task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            {
                Activity::Running running;
                task();
                task = nullptr;
            }
            releaseHeldWake();
            Activity::leave();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> tasks_;
    int workers_ = 0;
    int idle_ = 0;
    SerialQueue timers_{"global-timers"};
};

}  // namespace

void GlobalQueue::async(std::function<void()> task) { Pool::instance().async(std::move(task)); }

void GlobalQueue::asyncAfter(Duration delay, std::function<void()> task) {
    Pool::instance().timers().asyncAfter(delay,
                                         [task = std::move(task)]() mutable { GlobalQueue::async(std::move(task)); });
}

}  // namespace platform
