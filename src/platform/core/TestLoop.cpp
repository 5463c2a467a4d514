// The run-until helper for tests and the demo.
#include "platform/core/TestLoop.h"

#include <time.h>

#include <atomic>

#include "platform/core/Activity.h"
#include "platform/core/FollowedClock.h"
#include "platform/core/RunLoop.h"

namespace platform {

namespace {

// How long the helper waits in real time for other threads before it looks again.
constexpr auto kRealSlice = std::chrono::milliseconds(1);
// How long an idle helper waits for a late thread before it lets virtual time run out.
constexpr auto kIdleGrace = std::chrono::milliseconds(20);

std::atomic<long long> gWaitCpuNs{0};
std::atomic<long long> gCheckCpuNs{0};
thread_local long long tlWaitNs = 0;   // the calling thread's helper waits
thread_local long long tlTasksNs = 0;  // what the main loop's tasks took under the helper
thread_local int tlTrying = 0;         // conditions of runMainUntil being asked on this thread

std::function<std::optional<Instant>(Instant)>& clockDeadlines() {
    static std::function<std::optional<Instant>(Instant)> source;
    return source;
}

long long threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// The helper's own wait for other threads, its CPU counted apart.
template <class Wait>
bool timedWait(Wait&& wait) {
    const long long start = threadCpuNs();
    const bool woken = wait();
    const long long spent = threadCpuNs() - start;
    gWaitCpuNs.fetch_add(spent, std::memory_order_relaxed);
    tlWaitNs += spent;
    return woken;
}

// One call of the helper: what its thread spent in it, less its waits and the main loop's
// tasks, is the helper's own looking (at `done`, at what is in flight, at the deadlines).
class CheckScope {
  public:
    CheckScope() : cpu_(threadCpuNs()), waits_(tlWaitNs), tasks_(tlTasksNs) {}
    ~CheckScope() {
        const long long own = threadCpuNs() - cpu_ - (tlWaitNs - waits_) - (tlTasksNs - tasks_);
        gCheckCpuNs.fetch_add(own, std::memory_order_relaxed);
    }
    CheckScope(const CheckScope&) = delete;
    CheckScope& operator=(const CheckScope&) = delete;

  private:
    long long cpu_, waits_, tasks_;
};

// The main loop's due tasks and timers, their CPU counted as theirs. A helper that one of them
// runs counts its own waits and looks; to the helper outside, all of it is the task's.
int drainTimed(RunLoop& main) {
    const long long start = threadCpuNs(), waits = tlWaitNs, tasks = tlTasksNs;
    const int count = main.drain();
    tlWaitNs = waits;
    tlTasksNs = tasks + (threadCpuNs() - start);
    return count;
}

// One step of the helper: returns false once `limit` is reached with nothing left to do.
// With nothing scheduled before the limit, `jumpWhenIdle` lets virtual time run out to the
// limit; otherwise the helper keeps waiting (in real time) for another thread to post or
// to schedule something. `done` is asked once more just before time moves: another thread
// may have finished (and dropped its deadline) since the caller last asked.
bool step(RunLoop& main, Instant limit, bool jumpWhenIdle, const std::function<bool()>& done = {}) {
    if (drainTimed(main) > 0) {
        Activity::markEnded();  // what the main loop's tasks did may ready a blocked task
        return true;
    }
    Clock& clock = Clock::get();
    auto* vclock = dynamic_cast<VirtualClock*>(&clock);
    if (!vclock) {
        Instant now = clock.now();
        if (now >= limit) return false;
        timedWait([&] { return main.waitForWork(std::min(limit, now + std::chrono::milliseconds(10))); });
        return true;
    }
    // Virtual time: move it only when nothing is in flight and nothing already due is
    // still being handled somewhere.
    if (!nothingInFlight()) {
        timedWait([&] { return main.waitForPost(kRealSlice); });
        return true;
    }
    // Work another thread handed to the main loop after the drain above (its post comes
    // before it stops counting as busy) runs before time moves.
    if (main.hasReadyWork()) return true;
    Instant now = vclock->now();
    auto next = vclock->nextDeadline();
    if (next && *next <= now) {
        timedWait([&] { return main.waitForPost(kRealSlice); });
        return true;
    }
    if (now >= limit) return false;
    const auto timers = next;
    if (const auto& source = clockDeadlines()) {
        if (auto at = source(now); at && *at > now && (!next || *at < *next)) next = at;
    }
    const bool idleToLimit = !next || *next > limit;
    if (idleToLimit) {
        // Nothing scheduled inside the limit: give other threads a moment to post or to
        // schedule something, then (if allowed) let the limit pass.
        if (timedWait([&] { return main.waitForPost(kIdleGrace); }) || !jumpWhenIdle) return true;
        if (vclock->nextDeadline() != timers) return true;
    }
    // Asked again now that the deadlines are read: a timer that fired since the first look hands
    // its work on (counted in flight) before its deadline goes, so a deadline seen gone means its
    // work is seen here, or has ended and `done` sees what it did.
    if (!nothingInFlight()) return true;
    if (done && done()) return true;
    if (nothingEndedSinceCheck()) vclock->advanceTo(idleToLimit ? limit : *next);
    return true;
}

}  // namespace

std::chrono::nanoseconds helperWaitCpu() {
    return std::chrono::nanoseconds(gWaitCpuNs.load(std::memory_order_relaxed));
}

std::chrono::nanoseconds helperCheckCpu() {
    return std::chrono::nanoseconds(gCheckCpuNs.load(std::memory_order_relaxed));
}

void setClockDeadlines(std::function<std::optional<Instant>(Instant now)> earliest) {
    clockDeadlines() = std::move(earliest);
}

bool runMainUntil(const std::function<bool()>& done, RunLimits limits) {
    CheckScope own;
    Activity::markEnded();  // what the caller did before may ready a blocked task
    RunLoop& main = RunLoop::main();
    const Instant limit = Clock::get().now() + limits.virtualLimit;
    const auto realDeadline = std::chrono::steady_clock::now() + limits.realLimit;
    const std::function<bool()> tried = [&done] {
        struct Trying {
            Trying() { ++tlTrying; }
            ~Trying() { --tlTrying; }
            Trying(const Trying&) = delete;
            Trying& operator=(const Trying&) = delete;
        } trying;
        return done();
    };
    while (true) {
        if (tried()) return true;
        if (std::chrono::steady_clock::now() >= realDeadline) return false;
        if (!step(main, limit, false, tried)) return tried();
    }
}

bool isTryingCondition() { return tlTrying > 0; }

void runMainFor(Duration d, std::chrono::milliseconds realLimit) {
    CheckScope own;
    Activity::markEnded();
    RunLoop& main = RunLoop::main();
    const Instant limit = Clock::get().now() + d;
    const auto realDeadline = std::chrono::steady_clock::now() + realLimit;
    while (std::chrono::steady_clock::now() < realDeadline && step(main, limit, true)) {
    }
}

}  // namespace platform
