// The process-wide count of work in flight.
#include "platform/core/Activity.h"

namespace platform {

namespace {
// Units of work in flight. setAside() can lower it without counting an end, and takeBack() raises
// it again.
std::atomic<int> gBusy{0};
std::atomic<std::uint64_t> gEnded{0};
// The innermost WaitingOnClock scope of this thread. Enclosing scopes are chained through outer_.
thread_local Activity::WaitingOnClock* tlWaiting = nullptr;
thread_local int tlRunning = 0;
thread_local int tlSetAside = 0;  // by WaitingOnClock scopes not yet resumed
}  // namespace

int Activity::busy() { return gBusy.load(std::memory_order_acquire); }
void Activity::enter() { gBusy.fetch_add(1, std::memory_order_acq_rel); }
// The end is counted before the unit goes: whoever sees the unit gone sees the end too.
void Activity::leave() {
    gEnded.fetch_add(1, std::memory_order_acq_rel);
    gBusy.fetch_sub(1, std::memory_order_acq_rel);
}

std::uint64_t Activity::ended() { return gEnded.load(std::memory_order_acquire); }
void Activity::markEnded() { gEnded.fetch_add(1, std::memory_order_acq_rel); }

Activity::Running::Running() { ++tlRunning; }
Activity::Running::~Running() { --tlRunning; }

// Clamped at zero. For example, one Running and two set-aside scopes gives 0 rather than -1.
int Activity::runningHere() { return tlRunning > tlSetAside ? tlRunning - tlSetAside : 0; }
void Activity::setAside(int units) { gBusy.fetch_sub(units, std::memory_order_acq_rel); }
void Activity::takeBack(int units) { gBusy.fetch_add(units, std::memory_order_acq_rel); }

Activity::Token::Token() : held_(true) { enter(); }
Activity::Token::~Token() { release(); }
Activity::Token::Token(Token&& other) noexcept : held_(other.held_) { other.held_ = false; }
// The held unit is released first so it is not lost when overwritten.
Activity::Token& Activity::Token::operator=(Token&& other) noexcept {
    if (this != &other) {
        release();
        held_ = other.held_;
        other.held_ = false;
    }
    return *this;
}
void Activity::Token::release() {
    if (held_) {
        held_ = false;
        leave();
    }
}

// Giving up the unit counts as an ended piece of work, so a driving thread notices the change.
Activity::WaitingOnClock::WaitingOnClock() : outer_(tlWaiting) {
    leave();
    ++tlSetAside;
    tlWaiting = this;
}

Activity::WaitingOnClock::~WaitingOnClock() {
    tlWaiting = outer_;
    // A scope already resumed has re-entered its unit, so entering again here would count it
    // twice.
    if (!resumed_) {
        --tlSetAside;
        enter();
    }
}

void Activity::WaitingOnClock::resumeCurrent() {
    WaitingOnClock* waiting = tlWaiting;
    // Only the innermost scope resumes, and only once. Later calls do nothing.
    if (!waiting || waiting->resumed_) return;
    enter();
    --tlSetAside;
    waiting->resumed_ = true;
}

}  // namespace platform
