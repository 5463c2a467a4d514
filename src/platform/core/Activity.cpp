// The process-wide count of work in flight.
#include "platform/core/Activity.h"

namespace platform {

namespace {
std::atomic<int> gBusy{0};
thread_local Activity::WaitingOnClock* tlWaiting = nullptr;
}  // namespace

int Activity::busy() { return gBusy.load(std::memory_order_acquire); }
void Activity::enter() { gBusy.fetch_add(1, std::memory_order_acq_rel); }
void Activity::leave() { gBusy.fetch_sub(1, std::memory_order_acq_rel); }

Activity::Token::Token() : held_(true) { enter(); }
Activity::Token::~Token() { release(); }
Activity::Token::Token(Token&& other) noexcept : held_(other.held_) { other.held_ = false; }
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

Activity::WaitingOnClock::WaitingOnClock() : outer_(tlWaiting) {
    leave();
    tlWaiting = this;
}

Activity::WaitingOnClock::~WaitingOnClock() {
    tlWaiting = outer_;
    if (!resumed_) enter();
}

void Activity::WaitingOnClock::resumeCurrent() {
    WaitingOnClock* waiting = tlWaiting;
    if (!waiting || waiting->resumed_) return;
    enter();
    waiting->resumed_ = true;
}

}  // namespace platform
