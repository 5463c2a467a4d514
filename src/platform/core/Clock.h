// The one time source. Every time-out, timer, sleep and date in the system reads the
// installed Clock: real time in production, virtual time in tests (a 60 s time-out costs
// nothing), or scaled time (k times faster) for runs where SDK threads block.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace platform {

using Duration = std::chrono::nanoseconds;
// A monotonic instant on the installed clock. Deadlines are stored as instants, never as durations.
using Instant = std::chrono::steady_clock::time_point;
// Calendar time (for dates shown or sent); follows the installed clock too.
using WallTime = std::chrono::system_clock::time_point;

using namespace std::chrono_literals;

class Clock {
  public:
    virtual ~Clock() = default;

    virtual Instant now() const = 0;
    virtual WallTime wallNow() const = 0;

    // Blocks on `cv` (whose mutex `lock` holds) until `ready()` is true or the clock reaches
    // `deadline`. Returns ready(). Use this instead of cv.wait_until so virtual and scaled
    // clocks can wake the waiter.
    virtual bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Instant deadline,
                           const std::function<bool()>& ready) = 0;

    // Sleeps the calling thread for `d` of this clock's time.
    void sleepFor(Duration d);

    // Deadlines that somebody waits for (timers, sleeping threads). The virtual clock uses
    // them to jump straight to the next event; other clocks ignore them.
    using DeadlineId = std::uint64_t;
    virtual DeadlineId addDeadline(Instant) { return 0; }
    virtual void removeDeadline(DeadlineId) {}
    // A deadline that the calling thread handles itself once it is due (a device thread that
    // hands back what ends at it). While that thread waits on the clock for something later,
    // the due deadline no longer holds a virtual clock back: the thread cannot finish
    // handling it before the later time comes.
    virtual DeadlineId addOwnDeadline(Instant t) { return addDeadline(t); }

    // The installed clock (a RealClock until something else is installed).
    static Clock& get();
    static std::shared_ptr<Clock> shared();
    static void install(std::shared_ptr<Clock> clock);
};

inline Instant now() { return Clock::get().now(); }
inline WallTime wallNow() { return Clock::get().wallNow(); }

class RealClock final : public Clock {
  public:
    Instant now() const override;
    WallTime wallNow() const override;
    bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Instant deadline,
                   const std::function<bool()>& ready) override;
};

// Time moves only when a test (or the run-until helper) advances it.
class VirtualClock final : public Clock {
  public:
    explicit VirtualClock(WallTime wallStart = WallTime(std::chrono::seconds(1798761600)));  // 2027-01-01 UTC

    Instant now() const override;
    WallTime wallNow() const override;
    bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Instant deadline,
                   const std::function<bool()>& ready) override;
    DeadlineId addDeadline(Instant) override;
    void removeDeadline(DeadlineId) override;
    DeadlineId addOwnDeadline(Instant) override;

    void advance(Duration d);
    void advanceTo(Instant t);  // no-op if t is not after now()
    void setWallTime(WallTime t);
    // The earliest deadline somebody waits for, if any.
    std::optional<Instant> nextDeadline() const;

    // The CPU time each thread (by kernel id) of the process has spent in waits on virtual
    // clocks. Such a wait looks again every few milliseconds of real time where a real clock's
    // sleeps until its deadline, so this is what a benchmark on virtual time keeps apart from the
    // work it measures.
    static std::vector<std::pair<long, std::chrono::nanoseconds>> waitCpuByThread();

  private:
    mutable std::mutex mutex_;
    Instant now_;
    Duration wallOffset_;  // wallNow() = WallTime(now_ - origin + wallOffset_)
    std::multimap<Instant, DeadlineId> deadlines_;
    std::map<DeadlineId, Instant> byId_;
    std::map<DeadlineId, std::thread::id> owners_;  // deadlines added with addOwnDeadline
    std::map<std::thread::id, Instant> waiting_;    // threads in waitUntil, and until when
    DeadlineId nextId_ = 1;
};

// Runs `factor` times faster than real time (factor 10: a 60 s time-out takes 6 s).
class ScaledClock final : public Clock {
  public:
    explicit ScaledClock(double factor);

    Instant now() const override;
    WallTime wallNow() const override;
    bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Instant deadline,
                   const std::function<bool()>& ready) override;

  private:
    double factor_;
    std::chrono::steady_clock::time_point realStart_;
    WallTime wallStart_;
};

// Installs a clock for a scope (tests) and restores the previous one.
class ScopedClock {
  public:
    explicit ScopedClock(std::shared_ptr<Clock> clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

  private:
    std::shared_ptr<Clock> previous_;
};

}  // namespace platform
