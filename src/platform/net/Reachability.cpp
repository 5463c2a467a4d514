/*
 * The shared monitor keeps two statuses under one mutex: network_, the device's network that any
 * thread may set, and reported_, what the handler was last told on the main loop. Starting posts
 * the current network, and setNetworkStatus posts only real changes while monitoring. Each post
 * carries the generation current when it was posted, so a stop, restart or reset in between turns
 * the queued report into a no-op.
 */
#include "platform/net/Reachability.h"

#include "platform/core/RunLoop.h"

namespace platform {

std::string toString(ReachabilityStatus status) {
    switch (status) {
        case ReachabilityStatus::Unknown:
            return "unknown";
        case ReachabilityStatus::NotReachable:
            return "not reachable";
        case ReachabilityStatus::ReachableViaWWAN:
            return "mobile network";
        case ReachabilityStatus::ReachableViaWiFi:
            return "Wi-Fi";
    }
    // Reached only for a value outside the four enumerators, such as one cast from an integer.
    return "unknown";
}

Reachability& Reachability::sharedManager() {
    static Reachability manager;
    return manager;
}

void Reachability::setReachabilityStatusChangeBlock(StatusHandler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

void Reachability::startMonitoring() {
    std::lock_guard lock(mutex_);
    monitoring_ = true;
    ++generation_;
    // Posts the current network even when it has not changed, so a new handler always gets a first
    // report.
    reportLocked(network_);
}

void Reachability::stopMonitoring() {
    std::lock_guard lock(mutex_);
    monitoring_ = false;
    ++generation_;
    // A report still queued finds monitoring_ false and returns, so the status stays unknown while
    // stopped.
    reported_ = ReachabilityStatus::Unknown;
}

bool Reachability::isMonitoring() const {
    std::lock_guard lock(mutex_);
    return monitoring_;
}

ReachabilityStatus Reachability::networkReachabilityStatus() const {
    std::lock_guard lock(mutex_);
    return reported_;
}

bool Reachability::isReachable() const {
    auto s = networkReachabilityStatus();
    return s == ReachabilityStatus::ReachableViaWWAN || s == ReachabilityStatus::ReachableViaWiFi;
}

void Reachability::setNetworkStatus(ReachabilityStatus status) {
    auto& self = sharedManager();
    std::lock_guard lock(self.mutex_);
    // The change is stored even while not monitoring, so the next start reports it. Setting Wi-Fi
    // over Wi-Fi posts nothing.
    bool changed = self.network_ != status;
    self.network_ = status;
    if (changed && self.monitoring_) self.reportLocked(status);
}

ReachabilityStatus Reachability::networkStatus() {
    auto& self = sharedManager();
    std::lock_guard lock(self.mutex_);
    return self.network_;
}

void Reachability::reportLocked(ReachabilityStatus status) {
    // reported_ changes only when the main loop runs this, so networkReachabilityStatus lags
    // setNetworkStatus until then.
    postMain([this, generation = generation_, status] {
        StatusHandler handler;
        {
            std::lock_guard lock(mutex_);
            // Example: start makes generation 1 and posts Wi-Fi; a stop before the main loop runs
            // makes it 2, so this report is dropped.
            if (!monitoring_ || generation != generation_) return;
            reported_ = status;
            handler = handler_;
        }
        // The handler is a copy called outside the lock, so it may call back into the monitor
        // without deadlocking.
        if (handler) handler(status);
    });
}

void Reachability::reset() {
    std::lock_guard lock(mutex_);
    monitoring_ = false;
    ++generation_;
    handler_ = nullptr;
    reported_ = ReachabilityStatus::Unknown;
    network_ = ReachabilityStatus::ReachableViaWiFi;
}

}  // namespace platform
