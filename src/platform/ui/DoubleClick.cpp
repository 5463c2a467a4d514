#include "platform/ui/DoubleClick.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

namespace {

DoubleClickSettings& settings() {
    static DoubleClickSettings s;
    return s;
}

}  // namespace

DoubleClickSettings DoubleClickSettings::published(std::optional<std::int32_t> intervalMs,
                                                   std::optional<std::int32_t> distancePx, double scale) {
    DoubleClickSettings s;
    if (intervalMs) {
        const Duration interval = std::chrono::milliseconds(*intervalMs);
        if (interval >= kShortestInterval && interval <= kLongestInterval) s.interval = interval;
    }
    if (distancePx && scale > 0) {
        const double distance = *distancePx / scale;
        if (distance >= 0 && distance <= kFarthest) s.distance = distance;
    }
    return s;
}

const DoubleClickSettings& doubleClickSettings() { return settings(); }

void setDoubleClickSettings(const DoubleClickSettings& s) { settings() = s; }

void SpentClicks::panelPutAway(Instant madeAt, Point p) {
    last_ = madeAt;
    first_ = p;
    clicks_ = 1;
}

bool SpentClicks::wouldTakeOut(Instant madeAt, Point p) const {
    if (!last_) return false;
    const auto& s = doubleClickSettings();
    return madeAt < *last_ + s.interval && std::hypot(p.x - first_.x, p.y - first_.y) <= s.distance;
}

bool SpentClicks::takesOut(Instant madeAt, Point p) {
    if (!wouldTakeOut(madeAt, p)) {
        last_.reset();
        return false;
    }
    // Asking again at the same instant (a wait that tries a tap until it is taken) is no new click.
    if (madeAt > *last_) ++clicks_;
    last_ = std::max(*last_, madeAt);
    // The third click ends the run: the next is taken, however soon it comes.
    if (clicks_ >= 3) last_.reset();
    return true;
}

std::optional<Instant> SpentClicks::until() const {
    if (!last_) return std::nullopt;
    return *last_ + doubleClickSettings().interval;
}

Instant DesktopEventTimes::madeAt(std::uint32_t desktopMs, Instant handled) {
    // How far the desktop's clock went since its last event (wrapping at 32 bits); one that went
    // back unties the clocks.
    const auto step = lastMs_ ? static_cast<std::int32_t>(desktopMs - *lastMs_) : 0;
    lastMs_ = desktopMs;
    if (step < 0)
        tie_.reset();
    else
        desktop_ += std::chrono::milliseconds(step);
    // How long after the desktop's time of it this event was handled.
    const Duration handledAfter = (handled - Instant{}) - desktop_;
    if (tie_) {
        const Duration aged = tie_->handledAfter + std::min((handled - tie_->at) / 1000, kMostAging);
        if (aged < handledAfter) return Instant{} + desktop_ + aged;
    }
    // Handled sooner after it was made than any event since the tie: the clocks are tied by it.
    tie_ = Tie{handledAfter, handled};
    return handled;
}

}  // namespace platform::ui
