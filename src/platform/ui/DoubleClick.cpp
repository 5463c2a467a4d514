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

const DoubleClickSettings& doubleClickSettings() { return settings(); }

void setDoubleClickSettings(const DoubleClickSettings& s) { settings() = s; }

void SpentClicks::panelPutAway(Instant madeAt, Point p) {
    last_ = madeAt;
    first_ = p;
}

bool SpentClicks::takesOut(Instant madeAt, Point p) {
    if (!last_) return false;
    const auto& s = doubleClickSettings();
    if (madeAt >= *last_ + s.interval || std::hypot(p.x - first_.x, p.y - first_.y) > s.distance) {
        last_.reset();
        return false;
    }
    // Asking again at the same instant (a test's wait that tries a tap until it is taken) does
    // not stretch the run.
    last_ = std::max(*last_, madeAt);
    return true;
}

std::optional<Instant> SpentClicks::until() const {
    if (!last_) return std::nullopt;
    return *last_ + doubleClickSettings().interval;
}

}  // namespace platform::ui
