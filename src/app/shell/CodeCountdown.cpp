/*
 * Runs the code button's countdown. start keeps only a weak reference to the button and schedules
 * a repeating timer, and each tick calls repeats, which steps second_ down and retitles the
 * button. reset must come before start, so a new request counts from 60 with no older timer still
 * ticking.
 */
#include "app/shell/CodeCountdown.h"

#include "platform/core/Timer.h"
#include "platform/store/Bundle.h"
#include "platform/ui/Button.h"

namespace app {

using platform::store::localizedString;

// Tries the specifiers in order and replaces only the first one found, so "%d s" with 42 gives "42
// s". A format with none of them comes back unchanged.
std::string CodeCountdown::formatCount(const std::string& format, long value) {
    for (const char* spec : {"%ld", "%d", "%i"}) {
        auto at = format.find(spec);
        if (at != std::string::npos)
            return format.substr(0, at) + std::to_string(value) + format.substr(at + std::string(spec).size());
    }
    return format;
}

void CodeCountdown::reset() {
    // Stopping here means start never leaves a second timer running beside the new one.
    second_ = kSeconds;
    stop();
}

void CodeCountdown::start(const std::shared_ptr<platform::ui::Button>& button) {
    button_ = button;
    // The timer belongs to this countdown, which stops it when it goes.
    timer_ = platform::Timer::scheduled(kTick, true, [this](platform::Timer&) { repeats(); });
}

void CodeCountdown::repeats() {
    auto button = button_.lock();
    // Once the button is gone, each tick does nothing, but the timer keeps firing until stop.
    if (!button) return;
    // At 1 the tick shows 0 and keeps the button disabled; only the next tick, with second_
    // already 0, enables it.
    if (second_ >= 1) {
        --second_;
        button->setEnabled(false);
        button->setTitle(formatCount(localizedString("ToResendToSecond"), second_));
    } else {
        button->setEnabled(true);
        button->setTitle(localizedString("ToResend"));
    }
}

void CodeCountdown::fireNow() {
    if (timer_) timer_->setFireDate(platform::Instant::min());
}

void CodeCountdown::stop() {
    if (timer_) timer_->invalidate();
    timer_.reset();
}

bool CodeCountdown::isTicking() const { return timer_ && timer_->isValid(); }

}  // namespace app
