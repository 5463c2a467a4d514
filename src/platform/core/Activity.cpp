// The process-wide count of work in flight.
#include "platform/core/Activity.h"

namespace platform {

namespace {
std::atomic<int> gBusy{0};
thread_local int tlRunning = 0;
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

Activity::Running::Running() { ++tlRunning; }
Activity::Running::~Running() { --tlRunning; }

Activity::BlockedOnClock::BlockedOnClock() : released_(tlRunning) {
    if (released_ > 0) gBusy.fetch_sub(released_, std::memory_order_acq_rel);
}
Activity::BlockedOnClock::~BlockedOnClock() {
    if (released_ > 0) gBusy.fetch_add(released_, std::memory_order_acq_rel);
}

}  // namespace platform
