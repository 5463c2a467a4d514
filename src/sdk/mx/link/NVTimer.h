// A timer that runs its action on a worker thread of its own: once after a delay, or at once
// and then again after each sleep of the interval until it is invalidated. The BLE transport
// paces its chunked writes with it.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace mx {

class NVTimer : public std::enable_shared_from_this<NVTimer> {
  public:
    // The action; it gets the timer's user info.
    using Action = std::function<void(const std::any& userInfo)>;

    // A running timer. The target is not kept alive: once it is gone, or when there is no
    // action (the target does not answer to it), the timer ends without running anything.
    static std::shared_ptr<NVTimer> scheduledTimerWithTimeInterval(double interval, std::weak_ptr<void> target,
                                                                   Action action, std::any userInfo, bool repeats);

    NVTimer() = default;
    NVTimer(const NVTimer&) = delete;
    NVTimer& operator=(const NVTimer&) = delete;

    // Starts a run on a new worker thread (invalidating a run in progress first).
    void fire();
    // Ends the run at its next check (a sleep in progress is not cut short) and forgets the
    // target, action and user info.
    void invalidate();
    bool isValid() const { return isValid_.load(); }
    // The worker thread of the run under way (an empty id before its thread started and after
    // the run ended).
    std::thread::id workerThread() const;
    // Ends the run whose worker is `thread` at its next check, as invalidate does; a run on
    // another thread is left alone. Called on the worker itself (from the action), the run ends
    // when the action returns. No thread is ever killed.
    void stopThread(std::thread::id thread);

    double timeInterval() const;
    void setTimeInterval(double seconds);
    bool isRepeat() const;
    void setIsRepeat(bool repeat);
    void setTarget(std::weak_ptr<void> target);
    void setAction(Action action);
    void setUserInfo(std::any userInfo);

  protected:
    // Sets `timer` up as scheduledTimerWithTimeInterval asks and fires it.
    static void schedule(NVTimer& timer, double interval, std::weak_ptr<void> target, Action action, std::any userInfo,
                         bool repeats);

  private:
    void run(std::uint64_t generation);
    // Whether the run numbered `generation` is still the timer's live run.
    bool current(std::uint64_t generation) const;

    mutable std::mutex mutex_;
    std::weak_ptr<void> target_;
    Action action_;
    std::any userInfo_;
    double timeInterval_ = 0;
    bool isRepeat_ = false;
    std::atomic<bool> isValid_{false};
    std::atomic<std::uint64_t> generation_{0};  // which run is current; 0: none
    std::thread::id worker_;                    // of the current run, under mutex_
};

}  // namespace mx
