// Serial queues (a worker thread with its own run loop), the global queue and named threads.
#include "platform/core/Queue.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/core/Activity.h"
#include "platform/core/FollowedClock.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Timer.h"

namespace platform {

namespace {
thread_local RunLoop* tlQueueLoop = nullptr;
// How long an idle thread, or an idle worker of the global queue, waits for more before it ends.
constexpr auto kIdleWait = std::chrono::seconds(5);
}  // namespace

struct Thread::Run {
    std::string name;
    std::function<void()> body;
    // The body counts as work in flight until it starts, so virtual time does not run ahead of
    // a body that has not begun yet.
    Activity::Token starting;
    std::thread::id id;  // set before startThread() returns
    std::mutex mutex;
    std::condition_variable cv;
    bool ended = false;  // under mutex
};

Thread& Thread::operator=(Thread&& other) noexcept {
    if (run_) std::terminate();
    run_ = std::move(other.run_);
    return *this;
}

Thread::~Thread() {
    if (run_) std::terminate();
}

std::thread::id Thread::get_id() const { return run_ ? run_->id : std::thread::id(); }

void Thread::join() {
    if (!run_) throw std::system_error(std::make_error_code(std::errc::invalid_argument), "thread not joinable");
    if (run_->id == std::this_thread::get_id())
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur), "thread joins itself");
    std::unique_lock lock(run_->mutex);
    run_->cv.wait(lock, [this] { return run_->ended; });
    lock.unlock();
    run_.reset();
}

namespace {

// The threads under startThread(). A thread whose body has ended waits for the next one; after
// a while without one it ends.
class ThreadPool {
  public:
    static ThreadPool& instance() {
        static ThreadPool* pool = new ThreadPool();  // never destroyed: idle threads wait in it
        return *pool;
    }

    void start(const std::shared_ptr<Thread::Run>& run) {
        {
            std::lock_guard lock(mutex_);
            if (!idle_.empty()) {
                Idle* idle = idle_.back();
                idle_.pop_back();
                run->id = idle->id;
                idle->next = run;
                idle->cv.notify_one();
                return;
            }
        }
        std::thread thread([this, run] { work(run); });
        run->id = thread.get_id();
        thread.detach();
    }

  private:
    struct Idle {
        std::thread::id id = std::this_thread::get_id();
        std::shared_ptr<Thread::Run> next;  // under the pool's mutex
        std::condition_variable cv;
    };

    void work(std::shared_ptr<Thread::Run> run) {
        Idle self;
        while (run) {
            runBody(*run);
            // Idle before the body counts as ended: a thread that joins it and starts another
            // finds this one waiting.
            {
                std::lock_guard lock(mutex_);
                idle_.push_back(&self);
            }
            {
                std::lock_guard lock(run->mutex);
                run->ended = true;
            }
            run->cv.notify_all();
            run.reset();
            std::unique_lock lock(mutex_);
            // Waiting for a body is not waiting on clock time: real seconds are right here.
            self.cv.wait_for(lock, kIdleWait, [&self] { return self.next != nullptr; });
            if (!self.next) std::erase(idle_, &self);
            run = std::move(self.next);
        }
    }

    // The body, then what the thread's end would let go of, before a joining thread goes on.
    static void runBody(Thread::Run& run) {
        // Linux limits thread names to 15 bytes.
        pthread_setname_np(pthread_self(), run.name.substr(0, 15).c_str());
        run.starting.release();
        run.body();
        run.body = nullptr;
        tlQueueLoop = nullptr;
        RunLoop::releaseCurrent();
        releaseHeldWake();
    }

    std::mutex mutex_;
    std::vector<Idle*> idle_;  // the most recently idle last
};

}  // namespace

Thread startThread(const std::string& name, std::function<void()> body) {
    auto run = std::make_shared<Thread::Run>();
    run->name = name;
    run->body = std::move(body);
    ThreadPool::instance().start(run);
    return Thread(std::move(run));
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

bool SerialQueue::onAnyQueue() { return tlQueueLoop != nullptr; }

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
                bool got = cv_.wait_for(lock, kIdleWait, [this] { return !tasks_.empty(); });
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
