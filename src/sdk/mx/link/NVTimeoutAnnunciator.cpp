/*
 * Each annunciator keeps its armed time-outs in a name-keyed map under lock_. start() arms the
 * base type with the tick as its length. A platform timer then calls raiseTimeout() once per tick
 * through a weak reference, so the timer does not keep a dropped annunciator alive; the timer runs
 * on a serial queue of the annunciator's own or on the starting thread's run loop. A tick counts
 * each entry down under the lock, restarts repeating ones and collects expired one-shots. It then
 * runs their actions outside the lock and removes the collected entries at the end.
 */
#include "sdk/mx/link/NVTimeoutAnnunciator.h"

#include <chrono>

#include "platform/core/Queue.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Timer.h"
#include "platform/log/Log.h"

namespace mx {

namespace {

platform::Duration seconds(double s) {
    return std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(s));
}

}  // namespace

// --- NVAbstractTimeoutAnnunciator

void NVAbstractTimeoutAnnunciator::start() {
    // The base entry repeats unless the annunciator is one-shot.
    setType(kBaseType, NVTimeout::init(baseDuration_, nullptr, !isOnce_));
    isRunning_.store(true);
}

void NVAbstractTimeoutAnnunciator::stop() {
    std::lock_guard lock(lock_);
    removeArray_.clear();
    timeoutTypes_.clear();
    isRunning_.store(false);
}

void NVAbstractTimeoutAnnunciator::setType(const std::string& type, std::shared_ptr<NVTimeout> timeout) {
    if (!timeout) return;
    std::lock_guard lock(lock_);
    timeoutTypes_[type] = std::move(timeout);
    // Records names armed on the ticking thread during a tick, so the end-of-tick removal also
    // takes their fresh entry.
    if (ticking_ && std::this_thread::get_id() == tickThread_) rearmedInTick_.insert(type);
}

void NVAbstractTimeoutAnnunciator::setTimeoutType(const std::string& type, double duration, bool isRepeat) {
    setType(type, NVTimeout::init(duration, nullptr, isRepeat));
}

void NVAbstractTimeoutAnnunciator::disposeTimeoutType(const std::string& type) {
    std::lock_guard lock(lock_);
    timeoutTypes_.erase(type);
}

bool NVAbstractTimeoutAnnunciator::isArmed(const std::string& type) const {
    std::lock_guard lock(lock_);
    return timeoutTypes_.count(type) != 0;
}

void NVAbstractTimeoutAnnunciator::raiseTimeout() {
    auto self = shared_from_this();  // an action may drop the last other reference
    std::vector<std::string> names;
    {
        std::lock_guard lock(lock_);
        names.reserve(timeoutTypes_.size());
        for (const auto& [name, timeout] : timeoutTypes_) names.push_back(name);
        ticking_ = true;
        tickThread_ = std::this_thread::get_id();
        rearmedInTick_.clear();
    }
    for (const std::string& name : names) {
        NVTimeout::Callback action;
        {
            std::lock_guard lock(lock_);
            auto it = timeoutTypes_.find(name);
            if (it == timeoutTypes_.end()) continue;  // disposed during this tick
            const auto& timeout = it->second;
            // With a 0.01 s tick, a count of 0.03 becomes 0.02 and then 0.01, and the entry
            // expires on the third tick; floating-point rounding can shift this by one tick.
            const double left = timeout->counter - baseDuration_;
            if (left > 0) {
                timeout->counter = left;
                continue;
            }
            if (timeout->isRepeat)
                timeout->counter = timeout->duration();
            else
                removeArray_.emplace_back(name, timeout);
            action = timeout->callback;
        }
        // An action takes precedence; the listener hears of the expiry only when the entry has no
        // action and the listener is still alive.
        if (action) {
            action();
        } else if (auto listener = listener_.lock()) {
            listener->onTimeout(*this, name);
        }
    }
    {
        std::lock_guard lock(lock_);
        for (const auto& [name, expired] : removeArray_) {
            auto it = timeoutTypes_.find(name);
            // An entry armed anew from another thread meanwhile stays.
            if (it != timeoutTypes_.end() && (it->second == expired || rearmedInTick_.count(name)))
                timeoutTypes_.erase(it);
        }
        removeArray_.clear();
        rearmedInTick_.clear();
        ticking_ = false;
    }
    // stop() also clears whatever an action armed during this tick.
    if (isOnce_) stop();
}

// --- NVThreadAnnunciator

NVThreadAnnunciator::~NVThreadAnnunciator() { closeThread(); }

void NVThreadAnnunciator::start() {
    // A restart first invalidates the previous timer.
    closeThread();
    NVAbstractTimeoutAnnunciator::start();
    auto thread = std::make_shared<platform::SerialQueue>("mx.annunciator");
    thread->async([] { platform::log::debug("mx.audio") << "runLoop4Timer------------------"; });
    std::weak_ptr<NVAbstractTimeoutAnnunciator> weak = weak_from_this();
    auto timer = platform::Timer::scheduled(thread->loop(), seconds(baseDuration_), !isOnce_, [weak](platform::Timer&) {
        if (auto self = weak.lock()) self->raiseTimeout();
    });
    std::lock_guard lock(threadMutex_);
    timerThread_ = std::move(thread);
    scheduller_ = std::move(timer);
}

void NVThreadAnnunciator::stop() {
    closeThread();
    NVAbstractTimeoutAnnunciator::stop();
}

void NVThreadAnnunciator::closeThread() {
    std::shared_ptr<platform::SerialQueue> thread;
    std::shared_ptr<platform::Timer> timer;
    {
        std::lock_guard lock(threadMutex_);
        thread.swap(timerThread_);
        timer.swap(scheduller_);
    }
    if (timer) timer->invalidate();
    // Ending the thread joins it, unless this is the thread itself (it then ends after the tick).
}

// --- NVTimerAnnunciator

NVTimerAnnunciator::~NVTimerAnnunciator() {
    std::lock_guard lock(timerMutex_);
    if (scheduller_) scheduller_->invalidate();
}

void NVTimerAnnunciator::start() {
    NVAbstractTimeoutAnnunciator::start();
    std::weak_ptr<NVAbstractTimeoutAnnunciator> weak = weak_from_this();
    auto timer = platform::Timer::scheduled(seconds(baseDuration_), !isOnce_, [weak](platform::Timer&) {
        if (auto self = weak.lock()) self->raiseTimeout();
    });
    std::lock_guard lock(timerMutex_);
    // A second start() replaces the earlier timer instead of leaving both ticking.
    if (scheduller_) scheduller_->invalidate();
    scheduller_ = std::move(timer);
}

void NVTimerAnnunciator::stop() {
    {
        std::lock_guard lock(timerMutex_);
        if (scheduller_) scheduller_->invalidate();
        scheduller_.reset();
    }
    NVAbstractTimeoutAnnunciator::stop();
}

}  // namespace mx
