// Time-out annunciators: a tick of a fixed base interval counts every armed time-out down and
// runs the actions of those that expire. A time-out of d seconds expires on the tick at which
// its count, lowered by one tick per tick, is no longer positive: on the audio link's 0.01 s
// tick, about 80 ticks for 0.8 s and 300 for 3.0 s.
//
// NVThreadAnnunciator ticks on a thread of its own (the audio link's); NVTimerAnnunciator on
// the run loop of the thread that starts it. Arming and disposing may come from any thread;
// a tick works on a snapshot of the armed names and runs the actions outside the lock, so an
// action may arm, dispose or stop. A one-shot time-out that its own action arms again under the
// same name during the tick is removed with the expired entry at the end of that tick.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sdk/mx/link/NVTimeout.h"

namespace platform {
class SerialQueue;
class Timer;
}  // namespace platform

namespace mx {

class NVAbstractTimeoutAnnunciator;

class NVTimeoutListener {
  public:
    virtual ~NVTimeoutListener() = default;
    // An expired time-out without an action.
    virtual void onTimeout(NVAbstractTimeoutAnnunciator& annunciator, const std::string& type) {}
};

class NVAbstractTimeoutAnnunciator : public std::enable_shared_from_this<NVAbstractTimeoutAnnunciator> {
  public:
    // The annunciator's own time-out, armed at start with the tick as its duration.
    static constexpr const char* kBaseType = "com.nolvar.timeout.type.base";

    virtual ~NVAbstractTimeoutAnnunciator() = default;
    NVAbstractTimeoutAnnunciator(const NVAbstractTimeoutAnnunciator&) = delete;
    NVAbstractTimeoutAnnunciator& operator=(const NVAbstractTimeoutAnnunciator&) = delete;

    virtual void start();
    virtual void stop();
    bool isRunning() const { return isRunning_.load(); }
    double baseDuration() const { return baseDuration_; }
    bool isOnce() const { return isOnce_; }

    // Arms `timeout` under `type`, replacing (and restarting) what was armed there.
    void setType(const std::string& type, std::shared_ptr<NVTimeout> timeout);
    // Arms a time-out without an action (the listener hears of it).
    void setTimeoutType(const std::string& type, double duration, bool isRepeat);
    void disposeTimeoutType(const std::string& type);
    bool isArmed(const std::string& type) const;
    // One tick.
    void raiseTimeout();

  protected:
    NVAbstractTimeoutAnnunciator(double baseDuration, bool isOnce, std::weak_ptr<NVTimeoutListener> listener)
        : baseDuration_(baseDuration), isOnce_(isOnce), listener_(std::move(listener)) {}

    template <class A>
    static std::shared_ptr<A> makeStarted(double tick, bool repeats, std::weak_ptr<NVTimeoutListener> listener,
                                          NVTimeout::Callback block) {
        std::shared_ptr<A> annunciator(new A(tick, !repeats, std::move(listener)));
        annunciator->start();
        if (block) annunciator->setType(kBaseType, NVTimeout::init(tick, std::move(block), repeats));
        return annunciator;
    }

    const double baseDuration_;
    const bool isOnce_;

  private:
    const std::weak_ptr<NVTimeoutListener> listener_;
    std::atomic<bool> isRunning_{false};
    mutable std::mutex lock_;
    std::map<std::string, std::shared_ptr<NVTimeout>> timeoutTypes_;
    // Expired one-shot entries awaiting removal at the end of the tick.
    std::vector<std::pair<std::string, std::shared_ptr<NVTimeout>>> removeArray_;
    // Names armed again by an action during the tick (they go with the expired entry).
    std::set<std::string> rearmedInTick_;
    std::thread::id tickThread_;
    bool ticking_ = false;
};

// Ticks on a thread of its own with its own run loop. Dropping it ends the thread.
class NVThreadAnnunciator final : public NVAbstractTimeoutAnnunciator {
  public:
    static std::shared_ptr<NVThreadAnnunciator> scheduledAnnunciatorWithTimeInterval(
        double tick, std::weak_ptr<NVTimeoutListener> listener, bool repeats) {
        return makeStarted<NVThreadAnnunciator>(tick, repeats, std::move(listener), nullptr);
    }
    // Its base time-out runs `block` every tick (once, unless `repeats`).
    static std::shared_ptr<NVThreadAnnunciator> scheduledAnnunciatorWithTimeInterval(double tick, bool repeats,
                                                                                     NVTimeout::Callback block) {
        return makeStarted<NVThreadAnnunciator>(tick, repeats, {}, std::move(block));
    }
    ~NVThreadAnnunciator() override;

    void start() override;
    void stop() override;

  private:
    friend class NVAbstractTimeoutAnnunciator;
    using NVAbstractTimeoutAnnunciator::NVAbstractTimeoutAnnunciator;
    void closeThread();

    std::mutex threadMutex_;
    std::shared_ptr<platform::SerialQueue> timerThread_;
    std::shared_ptr<platform::Timer> scheduller_;
};

// Ticks on the run loop of the thread that starts it.
class NVTimerAnnunciator final : public NVAbstractTimeoutAnnunciator {
  public:
    static std::shared_ptr<NVTimerAnnunciator> scheduledAnnunciatorWithTimeInterval(
        double tick, std::weak_ptr<NVTimeoutListener> listener, bool repeats) {
        return makeStarted<NVTimerAnnunciator>(tick, repeats, std::move(listener), nullptr);
    }
    static std::shared_ptr<NVTimerAnnunciator> scheduledAnnunciatorWithTimeInterval(double tick, bool repeats,
                                                                                    NVTimeout::Callback block) {
        return makeStarted<NVTimerAnnunciator>(tick, repeats, {}, std::move(block));
    }
    ~NVTimerAnnunciator() override;

    void start() override;
    void stop() override;

  private:
    friend class NVAbstractTimeoutAnnunciator;
    using NVAbstractTimeoutAnnunciator::NVAbstractTimeoutAnnunciator;

    std::mutex timerMutex_;
    std::shared_ptr<platform::Timer> scheduller_;
};

}  // namespace mx
