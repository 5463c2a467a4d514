// Real, virtual and scaled clocks, and the installed-clock registry.
#include "platform/core/Clock.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>

#include "platform/core/Activity.h"
#include "platform/core/FollowedClock.h"
#include "platform/core/RunLoop.h"

namespace platform {

namespace {

std::mutex& installMutex() {
    static std::mutex m;
    return m;
}

// Clocks are never destroyed: threads of the platform (queue workers, loops) may still be
// waiting on one during process exit. Replaced clocks are kept in `retired`.
std::shared_ptr<Clock>& installed() {
    static auto* clock = new std::shared_ptr<Clock>(std::make_shared<RealClock>());
    return *clock;
}

std::vector<std::shared_ptr<Clock>>& retired() {
    static auto* clocks = new std::vector<std::shared_ptr<Clock>>();
    return *clocks;
}

// Raw pointer for the hot path; the shared_ptr above keeps it alive. The first use reads the
// installed clock under the lock that install() writes it under.
std::atomic<Clock*>& current() {
    static std::atomic<Clock*> c{[] {
        std::lock_guard lock(installMutex());
        return installed().get();
    }()};
    return c;
}

// A virtual or scaled waiter re-checks at least this often in real time, so a wake-up
// that races with a clock advance is never lost for long.
constexpr auto kPollSlice = std::chrono::milliseconds(2);

// The deadline that woke the calling thread, kept registered on a clock that follows threads
// until the thread waits again or lets go (clocks are never destroyed, see above).
struct HeldWake {
    VirtualClock* clock = nullptr;
    Clock::DeadlineId id = 0;
    void release() {
        if (!clock) return;
        // What the thread did with the wake-up ends here: a blocked task it woke must look
        // again before time moves on.
        Activity::markEnded();
        clock->removeDeadline(id);
        clock = nullptr;
    }
    ~HeldWake() { release(); }
};
thread_local HeldWake tlHeldWake;

std::atomic<const Clock*> gFollowed{nullptr};
std::atomic<int> gLeftOver{0};  // work in flight when the followed clock was installed

// A queue task blocked on the followed clock: its units are set aside while it waits, so
// virtual time can reach what it waits for. `checked` is the count of ended work it last
// looked at and found itself not ready; work that ended since may have readied it, and time
// waits until it has looked again.
struct BlockedTask {
    std::condition_variable* cv = nullptr;
    int units = 0;
    std::atomic<std::uint64_t> checked{0};
};
std::mutex gBlockedMutex;
std::vector<BlockedTask*> gBlocked;        // under gBlockedMutex
thread_local std::uint64_t tlQuietAt = 0;  // the ended count of this thread's last quiet check

// Sets the calling task's units aside and lists it as blocked; false when it runs none.
bool blockTask(BlockedTask& task, std::uint64_t checked) {
    std::lock_guard lock(gBlockedMutex);
    task.units = Activity::runningHere();
    if (task.units == 0) return false;
    task.checked.store(checked, std::memory_order_release);
    Activity::setAside(task.units);
    gBlocked.push_back(&task);
    return true;
}

// Takes the units back in the same step as the task leaves the list, so a driving thread sees
// either a blocked task or its work in flight.
void unblockTask(BlockedTask& task) {
    std::lock_guard lock(gBlockedMutex);
    Activity::takeBack(task.units);
    std::erase(gBlocked, &task);
}

// The CPU time of one thread's waits on virtual clocks. Records (and their lock) are kept to the
// end of the process, so what a thread that has ended spent still counts and a thread still
// waiting during exit finds them.
struct WaitCpu {
    long tid = 0;
    std::atomic<long long> ns{0};
};
struct WaitCpuRecords {
    std::mutex mutex;
    std::vector<WaitCpu*> records;
};
WaitCpuRecords& waitCpuRecords() {
    static auto* records = new WaitCpuRecords();
    return *records;
}
WaitCpu& ownWaitCpu() {
    thread_local WaitCpu* own = [] {
        auto* record = new WaitCpu;
        record->tid = static_cast<long>(::gettid());
        auto& all = waitCpuRecords();
        std::lock_guard lock(all.mutex);
        all.records.push_back(record);
        return record;
    }();
    return *own;
}
long long waitingThreadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

Clock& Clock::get() { return *current().load(std::memory_order_acquire); }

std::shared_ptr<Clock> Clock::shared() {
    std::lock_guard lock(installMutex());
    return installed();
}

void Clock::install(std::shared_ptr<Clock> clock) {
    auto& active = current();  // set up before the lock, which its first use takes
    std::lock_guard lock(installMutex());
    if (!clock) clock = std::make_shared<RealClock>();
    retired().push_back(installed());
    installed() = std::move(clock);
    active.store(installed().get(), std::memory_order_release);
}

void Clock::sleepFor(Duration d) {
    std::mutex m;
    std::condition_variable cv;
    std::unique_lock lock(m);
    waitUntil(lock, cv, now() + d, [] { return false; });
}

// --- RealClock

Instant RealClock::now() const { return std::chrono::steady_clock::now(); }

WallTime RealClock::wallNow() const { return std::chrono::system_clock::now(); }

bool RealClock::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Instant deadline,
                          const std::function<bool()>& ready) {
    return cv.wait_until(lock, deadline, ready);
}

// --- VirtualClock

VirtualClock::VirtualClock(WallTime wallStart)
    : now_(Instant(std::chrono::hours(24))),
      wallOffset_(std::chrono::duration_cast<Duration>(wallStart.time_since_epoch()) - std::chrono::hours(24)) {}

Instant VirtualClock::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

WallTime VirtualClock::wallNow() const {
    std::lock_guard lock(mutex_);
    return WallTime(std::chrono::duration_cast<WallTime::duration>(now_.time_since_epoch() + wallOffset_));
}

void VirtualClock::setWallTime(WallTime t) {
    std::lock_guard lock(mutex_);
    wallOffset_ = std::chrono::duration_cast<Duration>(t.time_since_epoch()) - now_.time_since_epoch();
}

bool VirtualClock::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Instant deadline,
                             const std::function<bool()>& ready) {
    tlHeldWake.release();
    const bool follow = followsThreads(*this);
    const bool drives = follow && RunLoop::isMainThread();
    // A queue task waiting on a followed clock gives way to time; a driving thread has just
    // done what it did before it waits.
    const bool yields = follow && !drives;
    if (drives) Activity::markEnded();
    BlockedTask blocked;
    blocked.cv = &cv;
    enum { untried, aside, none } units = yields ? untried : none;
    DeadlineId id = addDeadline(deadline);
    const auto self = std::this_thread::get_id();
    Instant outer{};
    bool nested = false;
    {
        std::lock_guard guard(mutex_);
        if (auto it = waiting_.find(self); it != waiting_.end()) {
            nested = true;
            outer = it->second;
        }
        waiting_[self] = deadline;
    }
    bool result = false;
    bool woken = false;
    while (true) {
        const std::uint64_t seen = units == none ? 0 : Activity::ended();
        if (ready()) {
            result = true;
            break;
        }
        const Instant n = now();
        if (n >= deadline) {
            woken = true;
            break;
        }
        if (&Clock::get() != this) break;  // replaced: let the caller wait on the new clock
        if (units == untried)
            units = blockTask(blocked, seen) ? aside : none;
        else if (units == aside)
            blocked.checked.store(seen, std::memory_order_release);
        if (drives && nothingInFlight()) {
            // Nothing in flight and no wake-up still being handled: on to the next deadline
            // (this wait's own, at the latest).
            auto next = nextDeadline();
            if (next && *next > n && nothingEndedSinceCheck()) {
                advanceTo(*next);
                continue;
            }
        }
        const long long cpu = waitingThreadCpuNs();
        cv.wait_for(lock, kPollSlice);
        ownWaitCpu().ns.fetch_add(waitingThreadCpuNs() - cpu, std::memory_order_relaxed);
    }
    if (units == aside) unblockTask(blocked);
    {
        std::lock_guard guard(mutex_);
        if (nested)
            waiting_[self] = outer;
        else
            waiting_.erase(self);
    }
    if (woken && follow && !drives) {
        tlHeldWake.clock = this;
        tlHeldWake.id = id;
    } else {
        removeDeadline(id);
    }
    return result;
}

void followThreads(VirtualClock& clock, bool on) {
    if (on) {
        gLeftOver.store(Activity::busy(), std::memory_order_release);
        gFollowed.store(&clock, std::memory_order_release);
    } else {
        const Clock* expected = &clock;
        gFollowed.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
    }
}

bool followsThreads(const Clock& clock) { return gFollowed.load(std::memory_order_acquire) == &clock; }

bool nothingInFlight() {
    if (!gFollowed.load(std::memory_order_acquire)) return Activity::busy() <= 0;
    std::lock_guard lock(gBlockedMutex);
    // The units first: work seen gone is seen ended too (it counts its end before it goes).
    const int busy = Activity::busy();
    const std::uint64_t ended = Activity::ended();
    // Left-over work that ends lowers the mark, so new work is never counted out.
    int leftOver = gLeftOver.load(std::memory_order_acquire);
    while (busy < leftOver && !gLeftOver.compare_exchange_weak(leftOver, busy, std::memory_order_acq_rel)) {
    }
    if (busy > 0 && busy > gLeftOver.load(std::memory_order_acquire)) return false;
    // A blocked task that has not looked since work last ended may be ready: wake it to look.
    bool looked = true;
    for (BlockedTask* task : gBlocked) {
        if (task->checked.load(std::memory_order_acquire) >= ended) continue;
        looked = false;
        task->cv->notify_all();
    }
    if (looked) tlQuietAt = ended;
    return looked;
}

bool nothingEndedSinceCheck() { return !gFollowed.load(std::memory_order_acquire) || Activity::ended() == tlQuietAt; }

void releaseHeldWake() { tlHeldWake.release(); }

ClockHold ClockHold::take() {
    ClockHold hold;
    // Only a followed clock is ever stored there, and clocks are never destroyed (see above).
    const Clock* followed = gFollowed.load(std::memory_order_acquire);
    if (!followed) return hold;
    hold.clock_ = const_cast<VirtualClock*>(static_cast<const VirtualClock*>(followed));
    hold.id_ = hold.clock_->addDeadline(hold.clock_->now());
    return hold;
}

void ClockHold::keepAsWake() {
    if (!clock_) return;
    tlHeldWake.release();
    tlHeldWake.clock = std::exchange(clock_, nullptr);
    tlHeldWake.id = id_;
}

void ClockHold::release() {
    if (clock_) HeldWake{std::exchange(clock_, nullptr), id_}.release();
}

ClockHold::~ClockHold() { release(); }

ClockHold::ClockHold(ClockHold&& other) noexcept : clock_(std::exchange(other.clock_, nullptr)), id_(other.id_) {}

ClockHold& ClockHold::operator=(ClockHold&& other) noexcept {
    if (this != &other) {
        release();
        clock_ = std::exchange(other.clock_, nullptr);
        id_ = other.id_;
    }
    return *this;
}

Clock::DeadlineId VirtualClock::addDeadline(Instant t) {
    std::lock_guard lock(mutex_);
    DeadlineId id = nextId_++;
    deadlines_.emplace(t, id);
    byId_.emplace(id, t);
    return id;
}

Clock::DeadlineId VirtualClock::addOwnDeadline(Instant t) {
    const DeadlineId id = addDeadline(t);
    std::lock_guard lock(mutex_);
    owners_.emplace(id, std::this_thread::get_id());
    return id;
}

void VirtualClock::removeDeadline(DeadlineId id) {
    std::lock_guard lock(mutex_);
    owners_.erase(id);
    auto it = byId_.find(id);
    if (it == byId_.end()) return;
    auto range = deadlines_.equal_range(it->second);
    for (auto d = range.first; d != range.second; ++d) {
        if (d->second == id) {
            deadlines_.erase(d);
            break;
        }
    }
    byId_.erase(it);
}

void VirtualClock::advance(Duration d) {
    if (d <= Duration::zero()) return;
    std::lock_guard lock(mutex_);
    now_ += d;
}

void VirtualClock::advanceTo(Instant t) {
    std::lock_guard lock(mutex_);
    if (t > now_) now_ = t;
}

std::optional<Instant> VirtualClock::nextDeadline() const {
    std::lock_guard lock(mutex_);
    for (const auto& [at, id] : deadlines_) {
        // A due deadline whose own thread now waits on the clock for a later time is passed
        // over: that thread finishes with it only after the later time has come.
        if (at <= now_) {
            if (auto owner = owners_.find(id); owner != owners_.end()) {
                if (auto wait = waiting_.find(owner->second); wait != waiting_.end() && wait->second > at) continue;
            }
        }
        return at;
    }
    return std::nullopt;
}

std::vector<std::pair<long, std::chrono::nanoseconds>> VirtualClock::waitCpuByThread() {
    auto& all = waitCpuRecords();
    std::lock_guard lock(all.mutex);
    std::vector<std::pair<long, std::chrono::nanoseconds>> out;
    for (const WaitCpu* record : all.records)
        out.emplace_back(record->tid, std::chrono::nanoseconds(record->ns.load(std::memory_order_relaxed)));
    return out;
}

// --- ScaledClock

ScaledClock::ScaledClock(double factor)
    : factor_(factor > 0 ? factor : 1.0),
      realStart_(std::chrono::steady_clock::now()),
      wallStart_(std::chrono::system_clock::now()) {}

Instant ScaledClock::now() const {
    auto real = std::chrono::steady_clock::now() - realStart_;
    return realStart_ + std::chrono::duration_cast<Duration>(real * factor_);
}

WallTime ScaledClock::wallNow() const {
    auto real = std::chrono::steady_clock::now() - realStart_;
    return wallStart_ + std::chrono::duration_cast<WallTime::duration>(real * factor_);
}

bool ScaledClock::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Instant deadline,
                            const std::function<bool()>& ready) {
    while (!ready()) {
        Instant n = now();
        if (n >= deadline) return false;
        auto realWait = std::chrono::duration_cast<Duration>((deadline - n) / factor_);
        cv.wait_for(lock, std::min<Duration>(realWait, kPollSlice * 50));
    }
    return true;
}

// --- ScopedClock

ScopedClock::ScopedClock(std::shared_ptr<Clock> clock) : previous_(Clock::shared()) {
    Clock::install(std::move(clock));
}

ScopedClock::~ScopedClock() { Clock::install(previous_); }

}  // namespace platform
