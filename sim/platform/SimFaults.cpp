/*
 * A mutex-guarded switch holds at most one fault set, and forRequest hands a copy to any request
 * whose name equals onlyFor, or to all requests when onlyFor is empty. hold parks a request thread
 * on the platform clock until its delay passes, releaseAll ends the holds under way, or
 * stopHolding ends them all and makes later holds return at once until resumeHolding.
 */
#include "sim/platform/SimFaults.h"

namespace sim {

void FaultSwitch::set(SimFaults faults) {
    std::lock_guard lock(mutex_);
    faults_ = std::move(faults);
}

void FaultSwitch::clear() {
    std::lock_guard lock(mutex_);
    faults_.reset();
}

std::optional<SimFaults> FaultSwitch::forRequest(const std::string& name) const {
    std::lock_guard lock(mutex_);
    if (faults_ && (faults_->onlyFor.empty() || faults_->onlyFor == name)) return faults_;
    return std::nullopt;
}

void FaultSwitch::hold(platform::Duration delay) {
    std::unique_lock lock(mutex_);
    // The generation seen at the start lets releaseAll wake only holds begun before it; a hold
    // that begins after releaseAll still waits its full delay.
    auto generation = generation_;
    ++holding_;
    platform::Clock::get().waitUntil(lock, released_, platform::now() + delay,
                                     [&] { return stopping_ || generation_ != generation; });
    --holding_;
}

int FaultSwitch::holding() const {
    std::lock_guard lock(mutex_);
    return holding_;
}

void FaultSwitch::releaseAll() {
    {
        std::lock_guard lock(mutex_);
        ++generation_;
    }
    released_.notify_all();
}

void FaultSwitch::stopHolding() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        ++generation_;
    }
    released_.notify_all();
}

void FaultSwitch::resumeHolding() {
    std::lock_guard lock(mutex_);
    stopping_ = false;
}

}  // namespace sim
