// The reachability monitor over the simulated network.
#include "platform/net/Reachability.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/core/Queue.h"
#include "platform/core/RunLoop.h"

namespace platform {
namespace {

// The constructor resets the shared monitor and installs a block that records each reported status
// and whether every report ran on the main thread. The destructor resets the monitor and drains
// the main loop, so no report queued in one test reaches the next.
class ReachabilityTest : public ::testing::Test {
  protected:
    ReachabilityTest() {
        RunLoop::bindMainThread();
        Reachability::sharedManager().reset();
        Reachability::sharedManager().setReachabilityStatusChangeBlock([this](ReachabilityStatus s) {
            seen.push_back(s);
            onMain = onMain && RunLoop::isMainThread();
        });
    }
    ~ReachabilityTest() override {
        Reachability::sharedManager().reset();
        RunLoop::main().drain();
    }
    std::vector<ReachabilityStatus> seen;
    bool onMain = true;
};

TEST_F(ReachabilityTest, StartReportsTheNetworkThenEveryChangeOnTheMainLoop) {
    auto& monitor = Reachability::sharedManager();
    // Set before monitoring starts: the monitor still reads Unknown, and the change is not
    // reported as such.
    Reachability::setNetworkStatus(ReachabilityStatus::ReachableViaWWAN);  // before the start: not reported
    EXPECT_EQ(monitor.networkReachabilityStatus(), ReachabilityStatus::Unknown);
    monitor.startMonitoring();
    // startMonitoring queues its first report instead of calling the block directly; it arrives
    // only when the main loop is drained.
    EXPECT_TRUE(seen.empty());  // reported later, never from inside the call
    RunLoop::main().drain();
    EXPECT_EQ(seen, std::vector<ReachabilityStatus>{ReachabilityStatus::ReachableViaWWAN});
    EXPECT_TRUE(monitor.isReachable());

    // Changes from another thread arrive in order; setting the same status again is no change.
    auto worker = startThread("network", [] {
        Reachability::setNetworkStatus(ReachabilityStatus::NotReachable);
        Reachability::setNetworkStatus(ReachabilityStatus::NotReachable);
        Reachability::setNetworkStatus(ReachabilityStatus::Unknown);
        Reachability::setNetworkStatus(ReachabilityStatus::ReachableViaWiFi);
    });
    worker.join();
    RunLoop::main().drain();
    EXPECT_EQ(seen,
              (std::vector<ReachabilityStatus>{ReachabilityStatus::ReachableViaWWAN, ReachabilityStatus::NotReachable,
                                               ReachabilityStatus::Unknown, ReachabilityStatus::ReachableViaWiFi}));
    // Although the statuses were set on a worker thread, every report must have reached the block
    // on the main thread.
    EXPECT_TRUE(onMain);
}

TEST_F(ReachabilityTest, StoppedMonitorReportsNothingNotEvenWhatWasOnItsWay) {
    auto& monitor = Reachability::sharedManager();
    EXPECT_EQ(Reachability::networkStatus(), ReachabilityStatus::ReachableViaWiFi);  // the default network
    monitor.startMonitoring();
    Reachability::setNetworkStatus(ReachabilityStatus::NotReachable);
    // Stopping before the main loop is drained must drop the NotReachable change that was already
    // queued.
    monitor.stopMonitoring();
    Reachability::setNetworkStatus(ReachabilityStatus::ReachableViaWiFi);
    RunLoop::main().drain();
    EXPECT_TRUE(seen.empty());
    // After stopping, the monitor does not report the network as reachable, even though the
    // network has been set back to Wi-Fi.
    EXPECT_FALSE(monitor.isReachable());
}

}  // namespace
}  // namespace platform
