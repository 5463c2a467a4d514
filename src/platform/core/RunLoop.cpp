// Run loops: a task queue and a timer schedule per thread, waited on through the Clock.
#include "platform/core/RunLoop.h"

#include <atomic>
#include <cassert>

#include "platform/core/Activity.h"
#include "platform/core/FollowedClock.h"
#include "platform/core/Timer.h"

namespace platform {

namespace {

std::atomic<std::thread::id> gMainThread{std::thread::id()};
thread_local std::shared_ptr<RunLoop> tlLoop;

// Idle loops wake at least this often of clock time, so a far deadline never overflows
// the platform's wait primitives.
constexpr auto kMaxWait = std::chrono::hours(1);

}  // namespace

RunLoop::RunLoop(bool countsAsActivity) : countsAsActivity_(countsAsActivity) {}

RunLoop::~RunLoop() {
    std::lock_guard lock(mutex_);
    if (countsAsActivity_)
        for (std::size_t i = 0; i < tasks_.size(); ++i) Activity::leave();
    for (auto& [when, timer] : timers_) {
        if (timer->deadlineClock_) timer->deadlineClock_->removeDeadline(timer->deadlineId_);
        timer->inLoop_ = false;
        timer->loop_ = nullptr;
    }
}

RunLoop& RunLoop::main() {
    // Never destroyed: timers and posts may reach it during process exit.
    static RunLoop* loop = new RunLoop(false);
    return *loop;
}

void RunLoop::bindMainThread() { gMainThread.store(std::this_thread::get_id()); }

bool RunLoop::isMainThread() { return gMainThread.load() == std::this_thread::get_id(); }

RunLoop& RunLoop::current() {
    if (isMainThread()) return main();
    if (!tlLoop) tlLoop.reset(new RunLoop(true));
    return *tlLoop;
}

void RunLoop::releaseCurrent() {
    if (!isMainThread()) tlLoop.reset();
}

std::weak_ptr<RunLoop> RunLoop::currentHandle() {
    if (isMainThread()) {
        static const std::shared_ptr<RunLoop> mainHandle(&main(), [](RunLoop*) {});
        return mainHandle;
    }
    current();
    return tlLoop;
}

namespace {
// The first thread that runs the main loop becomes the main thread.
void bindIfMain(RunLoop* loop) {
    if (loop != &RunLoop::main()) return;
    std::thread::id none;
    gMainThread.compare_exchange_strong(none, std::this_thread::get_id());
}
}  // namespace

void RunLoop::post(Task task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        if (countsAsActivity_) Activity::enter();
        ++wakeups_;
        cv_.notify_all();  // under the lock: the loop may be gone right after
        if (wakeHook_) wakeHook_();
    }
}

void RunLoop::setWakeHook(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    wakeHook_ = std::move(hook);
}

std::shared_ptr<Timer> RunLoop::after(Duration delay, Task task) {
    return Timer::scheduled(*this, delay, false, [task = std::move(task)](Timer&) { task(); });
}

void RunLoop::addTimerLocked(const std::shared_ptr<Timer>& timer) {
    Clock& clock = Clock::get();
    timer->deadlineClock_ = &clock;
    timer->deadlineId_ = clock.addDeadline(timer->fireDate_);
    timer->inLoop_ = true;
    timers_.emplace(timer->fireDate_, timer);
    ++wakeups_;
    cv_.notify_all();  // a loop waiting with no timer waits for this
    if (wakeHook_) wakeHook_();
}

void RunLoop::removeTimerLocked(Timer* timer) {
    auto range = timers_.equal_range(timer->fireDate_);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second.get() == timer) {
            if (timer->deadlineClock_) timer->deadlineClock_->removeDeadline(timer->deadlineId_);
            timer->inLoop_ = false;
            timers_.erase(it);
            ++wakeups_;
            return;
        }
    }
}

int RunLoop::drain() {
    bindIfMain(this);
    int count = 0;
    std::deque<Task> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(tasks_);
    }
    for (auto& task : batch) {
        if (task && countsAsActivity_) {
            Activity::Running running;
            task();
        } else if (task) {
            task();
        }
        ++count;
        if (countsAsActivity_) Activity::leave();
    }

    const Instant now = Clock::get().now();
    while (true) {
        std::shared_ptr<Timer> timer;
        Clock* clock = nullptr;
        Clock::DeadlineId id = 0;
        {
            std::lock_guard lock(mutex_);
            if (timers_.empty() || timers_.begin()->first > now) break;
            timer = std::move(timers_.begin()->second);
            timers_.erase(timers_.begin());
            timer->inLoop_ = false;
            clock = timer->deadlineClock_;
            id = timer->deadlineId_;
            timer->deadlineClock_ = nullptr;
        }
        timer->firedByLoop(now);
        ++count;
        // The deadline stays registered until its callback is done, so a virtual clock is
        // not moved on while the firing is still being handled.
        if (clock) clock->removeDeadline(id);
    }
    return count;
}

bool RunLoop::readyLocked(Instant now) const {
    return !tasks_.empty() || (!timers_.empty() && timers_.begin()->first <= now);
}

bool RunLoop::hasReadyWork() const {
    Instant now = Clock::get().now();
    std::lock_guard lock(mutex_);
    return readyLocked(now);
}

std::optional<Instant> RunLoop::nextTimerDeadline() const {
    std::lock_guard lock(mutex_);
    if (timers_.empty()) return std::nullopt;
    return timers_.begin()->first;
}

bool RunLoop::waitForWork(Instant deadline) {
    Clock& clock = Clock::get();
    std::unique_lock lock(mutex_);
    Instant now = clock.now();
    if (readyLocked(now) || stopRequested_) return true;
    const std::uint64_t seen = wakeups_;
    auto woken = [&] { return wakeups_ != seen || stopRequested_; };
    if (timers_.empty() && deadline == Instant::max() && !isMainThread()) {
        // Nothing is due at any time, so the clock has nothing to say: a post, a new timer or a
        // stop ends the wait, and each notifies. An idle loop then costs no looks at the clock
        // and holds no deadline of its own. (The main thread waits on the clock, which it may
        // be driving.)
        releaseHeldWake();
        cv_.wait(lock, woken);
        return readyLocked(clock.now());
    }
    Instant wake = std::min(deadline, now + kMaxWait);
    if (!timers_.empty()) wake = std::min(wake, timers_.begin()->first);
    clock.waitUntil(lock, cv_, wake, woken);
    return readyLocked(clock.now());
}

bool RunLoop::waitForPost(std::chrono::milliseconds realTime) {
    std::unique_lock lock(mutex_);
    if (!tasks_.empty()) return true;
    const std::uint64_t seen = wakeups_;
    cv_.wait_for(lock, realTime, [&] { return wakeups_ != seen; });
    return !tasks_.empty();
}

void RunLoop::runUntil(Instant deadline) {
    bindIfMain(this);
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = false;
    }
    while (true) {
        drain();
        {
            std::lock_guard lock(mutex_);
            if (stopRequested_) {
                stopRequested_ = false;
                return;
            }
        }
        if (Clock::get().now() >= deadline) return;
        waitForWork(deadline);
    }
}

void RunLoop::run() { runUntil(Instant::max()); }

void RunLoop::stop() {
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
        ++wakeups_;
        cv_.notify_all();  // under the lock: the loop may be gone right after
        if (wakeHook_) wakeHook_();
    }
}

void RunLoop::clear() {
    std::deque<Task> tasks;
    std::multimap<Instant, std::shared_ptr<Timer>> timers;
    {
        std::lock_guard lock(mutex_);
        tasks.swap(tasks_);
        timers.swap(timers_);
        if (countsAsActivity_)
            for (std::size_t i = 0; i < tasks.size(); ++i) Activity::leave();
        for (auto& [when, timer] : timers) {
            if (timer->deadlineClock_) timer->deadlineClock_->removeDeadline(timer->deadlineId_);
            timer->deadlineClock_ = nullptr;
            timer->inLoop_ = false;
            timer->valid_ = false;
        }
        ++wakeups_;
    }
    // Tasks and timers are destroyed here, outside the lock: their captures may post.
}

}  // namespace platform
