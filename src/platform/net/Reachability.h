// Network reachability: one shared monitor that, once started, tells its status-change
// handler how the network can be reached (unknown, not at all, through the mobile network or
// through Wi-Fi), first right after the start and then at every change. The network itself
// is simulated: Wi-Fi unless a test or tool sets another status.
#pragma once

#include <functional>
#include <mutex>
#include <string>

namespace platform {

enum class ReachabilityStatus { Unknown = -1, NotReachable = 0, ReachableViaWWAN = 1, ReachableViaWiFi = 2 };

std::string toString(ReachabilityStatus status);

class Reachability {
  public:
    using StatusHandler = std::function<void(ReachabilityStatus)>;

    static Reachability& sharedManager();

    // The handler runs on the main loop; it replaces an earlier one.
    void setReachabilityStatusChangeBlock(StatusHandler handler);
    // Reports the current status to the handler (on the main loop), then every change.
    void startMonitoring();
    void stopMonitoring();
    bool isMonitoring() const;
    // What the monitor last reported; unknown before it is started.
    ReachabilityStatus networkReachabilityStatus() const;
    bool isReachable() const;

    // The device's network, as the monitor sees it. Safe from any thread; a change reaches
    // a started monitor's handler on the main loop.
    static void setNetworkStatus(ReachabilityStatus status);
    static ReachabilityStatus networkStatus();

    // Stops monitoring, drops the handler and puts the network back on Wi-Fi (tests).
    void reset();

  private:
    Reachability() = default;
    // Posts a report of `status` to the main loop; dropped if monitoring stops or restarts first.
    void reportLocked(ReachabilityStatus status);

    mutable std::mutex mutex_;
    StatusHandler handler_;
    bool monitoring_ = false;
    ReachabilityStatus reported_ = ReachabilityStatus::Unknown;
    ReachabilityStatus network_ = ReachabilityStatus::ReachableViaWiFi;
    unsigned generation_ = 0;  // bumped by start and stop so reports of an earlier run are dropped
};

}  // namespace platform
