// The network monitors: NetworkManager's state and primary connection type, the kernel's
// default routes, and NetworkManager played by python3-dbusmock's template on a private bus:
// followed while it is there and believed alone (asked once when the bus starts it), the kernel's
// view while it or the bus is away.
#include "platform/net/NetworkMonitor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/core/RunLoop.h"
#include "platform/core/TestLoop.h"
#include "platform/dbus/testing/PrivateBus.h"
#include "platform/log/Capture.h"

namespace platform::net {
namespace {

using Status = ReachabilityStatus;

// Per these cases, only state 70 reaches the network. At that state a wired connection
// (802-3-ethernet) counts as Wi-Fi, while gsm and cdma count as WWAN. Every lower state gives
// NotReachable whatever the type, including an empty type.
TEST(NetworkStatus, NetworkManagerStateAndPrimaryConnection) {
    struct Case {
        std::uint32_t state;
        const char* type;
        Status expected;
    } cases[] = {
        {70, "802-11-wireless", Status::ReachableViaWiFi},
        {70, "802-3-ethernet", Status::ReachableViaWiFi},
        {70, "gsm", Status::ReachableViaWWAN},
        {70, "cdma", Status::ReachableViaWWAN},
        {60, "802-11-wireless", Status::NotReachable},  // the local network only, no internet
        {50, "802-11-wireless", Status::NotReachable},
        {40, "gsm", Status::NotReachable},
        {20, "", Status::NotReachable},
        {0, "802-11-wireless", Status::NotReachable},
    };
    for (const auto& c : cases)
        EXPECT_EQ(networkManagerStatus(c.state, c.type), c.expected) << c.state << " " << c.type;
}

TEST(NetworkStatus, TheKernelsDefaultRoute) {
    const std::string header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    // A fixed classification, so that route parsing is tested on its own: wlan0 is wireless, wwan0
    // is wwan, anything else is wired.
    auto kind = [](const std::string& interface) {
        return interface == "wlan0" ? "wireless" : interface == "wwan0" ? "wwan" : "wired";
    };
    // The kernel's route table layout is used here. A destination of 00000000 marks a default
    // route. Among several default routes the lower metric wins even when it comes later: 600
    // beats 700. A row with another destination gives no default route. In the "down" case, only
    // its flags field (0002 instead of 0003) differs from the Wi-Fi case, and that alone turns the
    // result to NotReachable.
    struct Case {
        const char* name;
        std::string routes;
        Status expected;
    } cases[] = {
        {"Wi-Fi default", "wlan0\t00000000\t0100A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n", Status::ReachableViaWiFi},
        {"modem default", "wwan0\t00000000\t00000000\t0001\t0\t0\t700\t00000000\t0\t0\t0\n", Status::ReachableViaWWAN},
        {"wired default", "eth0\t00000000\t0100A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n", Status::ReachableViaWiFi},
        {"lowest metric wins",
         "wwan0\t00000000\t00000000\t0001\t0\t0\t700\t00000000\t0\t0\t0\n"
         "wlan0\t00000000\t0100A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n",
         Status::ReachableViaWiFi},
        {"only a local network", "eth0\t0000A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n",
         Status::NotReachable},
        {"default route down", "wlan0\t00000000\t0100A8C0\t0002\t0\t0\t600\t00000000\t0\t0\t0\n", Status::NotReachable},
        {"no routes", "", Status::NotReachable},
    };
    for (const auto& c : cases) EXPECT_EQ(kernelStatus(header + c.routes, kind), c.expected) << c.name;

    // interfaceKind looks in a sysfs-like folder: a phy80211 entry under the interface makes it
    // wireless, and a bare interface folder makes it wired. No folder is created for wwp0s20u4, so
    // its wwan class can come only from its name.
    const auto folder = std::filesystem::temp_directory_path() / ("mpos-net-kinds-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "wlp2s0" / "phy80211");
    std::filesystem::create_directories(folder / "enp3s0");
    EXPECT_EQ(interfaceKind(folder.string(), "wlp2s0"), "wireless");
    EXPECT_EQ(interfaceKind(folder.string(), "enp3s0"), "wired");
    EXPECT_EQ(interfaceKind(folder.string(), "wwp0s20u4"), "wwan");
    std::filesystem::remove_all(folder);
}

// Each test gets a private bus, a virtual clock and a temp folder. The folder holds a route file
// with one Wi-Fi default route and an interface folder for wlan0. Whenever the monitor falls back
// to the kernel, it therefore reads ReachableViaWiFi. The settings point the networkmanager
// backend at all three.
class NetworkManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RunLoop::bindMainThread();
        // Resets the shared monitor so that status and callbacks from an earlier test are gone.
        Reachability::sharedManager().reset();
        // If the private bus did not start, the test stops here with the bus's own error.
        ASSERT_FALSE(bus_.address().empty()) << bus_.error();
        std::filesystem::create_directories(folder_ / "net" / "wlan0" / "wireless");
        std::ofstream(folder_ / "route") << "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\n"
                                            "wlan0\t00000000\t0100A8C0\t0003\t0\t0\t600\t00000000\n";
        settings_.bus = bus_.settings();
        settings_.routeFile = (folder_ / "route").string();
        settings_.interfaceFolder = (folder_ / "net").string();
    }
    void TearDown() override {
        // The backend is uninstalled before the monitor is reset and queued main-loop tasks are
        // cleared. This way nothing it scheduled runs into the next test.
        uninstallNetworkBackend();
        Reachability::sharedManager().reset();
        RunLoop::main().clear();
        std::filesystem::remove_all(folder_);
    }

    // A method of the mock's control interface on NetworkManager's object.
    template <typename... Args>
    void mock(const std::string& method, const Args&... args) {
        // Each call opens a fresh connection to the private bus and calls the mock's control
        // interface synchronously, so the mock's state has changed by the time mock() returns.
        auto connection = sdbus::createSessionBusConnectionWithAddress(bus_.address());
        auto proxy =
            sdbus::createProxy(*connection, "org.freedesktop.NetworkManager", "/org/freedesktop/NetworkManager");
        proxy->callMethod(method).onInterface("org.freedesktop.DBus.Mock").withArguments(args...);
    }
    // Pumps the main loop until the global network status equals the given one. Returns false if
    // runMainUntil gives up first.
    bool networkBecomes(Status status) {
        return runMainUntil([&] { return Reachability::networkStatus() == status; });
    }

    std::shared_ptr<VirtualClock> clock_ = std::make_shared<VirtualClock>();
    // Declared after clock_ so that clock_ is initialised before the scoped clock takes it.
    ScopedClock scopedClock_{clock_};
    dbus::testing::PrivateBus bus_;
    std::filesystem::path folder_ =
        std::filesystem::temp_directory_path() / ("mpos-net-monitor-" + std::to_string(getpid()));
    NetworkSettings settings_ = [] {
        NetworkSettings s;
        s.backend = "networkmanager";
        return s;
    }();
};

TEST_F(NetworkManagerTest, FollowsNetworkManagerThenTheKernelWhenItLeaves) {
    ASSERT_TRUE(bus_.startTemplate("networkmanager", "org.freedesktop.NetworkManager")) << bus_.error();
    // The template's object is given a PrimaryConnectionType of gsm before the backend is
    // installed, so the first reading must come out as WWAN.
    mock("AddProperty", std::string("org.freedesktop.NetworkManager"), std::string("PrimaryConnectionType"),
         sdbus::Variant(std::string("gsm")));
    // Starting from NotReachable means any reachable status afterwards can only come from the
    // backend.
    Reachability::setNetworkStatus(Status::NotReachable);
    std::string description, error;
    ASSERT_TRUE(installNetworkBackend(settings_, description, error)) << error;
    EXPECT_EQ(description, "NetworkManager (the kernel's interfaces and routes without it)");
    ASSERT_TRUE(networkBecomes(Status::ReachableViaWWAN));

    mock("SetProperty", sdbus::ObjectPath("/org/freedesktop/NetworkManager"),
         std::string("org.freedesktop.NetworkManager"), std::string("PrimaryConnectionType"),
         sdbus::Variant(std::string("802-11-wireless")));
    ASSERT_TRUE(networkBecomes(Status::ReachableViaWiFi));
    // State 20 is below 70, so by the mapping above it gives NotReachable whatever the connection
    // type.
    mock("SetGlobalConnectionState", std::uint32_t(20));
    ASSERT_TRUE(networkBecomes(Status::NotReachable));

    // NetworkManager leaves: one line, and the kernel's Wi-Fi default route is followed.
    log::Capture capture;
    // stopMocks removes NetworkManager while the bus stays up. The monitor must log the switch
    // once and read the fixture's Wi-Fi route.
    bus_.stopMocks();
    ASSERT_TRUE(networkBecomes(Status::ReachableViaWiFi));
    EXPECT_TRUE(capture.contains("NetworkManager left the bus: following the kernel's interfaces and default routes"));

    // It comes back: followed again (it says not reachable where the kernel has a route).
    ASSERT_TRUE(bus_.startTemplate("networkmanager", "org.freedesktop.NetworkManager")) << bus_.error();
    // NotReachable can come here only from NetworkManager, since the kernel's route would give
    // Wi-Fi. This shows it is followed again.
    mock("SetGlobalConnectionState", std::uint32_t(20));
    ASSERT_TRUE(networkBecomes(Status::NotReachable));
    EXPECT_TRUE(capture.contains("following NetworkManager"));
}

TEST_F(NetworkManagerTest, NetworkManagerStartedByTheBusIsAskedOnce) {
    // NetworkManager is only activatable: the bus starts it on the first request, and the monitor
    // must log "following NetworkManager" exactly once for that start.
    ASSERT_TRUE(bus_.activatableTemplate("networkmanager", "org.freedesktop.NetworkManager", "{}")) << bus_.error();
    log::Capture capture;
    Reachability::setNetworkStatus(Status::NotReachable);
    std::string description, error;
    ASSERT_TRUE(installNetworkBackend(settings_, description, error)) << error;
    ASSERT_TRUE(networkBecomes(Status::ReachableViaWiFi));
    // A change NetworkManager sends now comes after its answers to whatever it was asked before.
    mock("SetGlobalConnectionState", std::uint32_t(20));
    ASSERT_TRUE(networkBecomes(Status::NotReachable));
    auto lines = capture.lines();
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(),
                      [](const std::string& l) { return l.find("following NetworkManager") != std::string::npos; }),
        1);
}

// A PropertiesChanged signal sent in NetworkManager's name by another connection must be ignored.
// A signal with a different signature is dropped and logged. Only NetworkManager's own change of
// the primary connection to gsm may move the status.
TEST_F(NetworkManagerTest, OnlyNetworkManagerChangesTheState) {
    ASSERT_TRUE(bus_.startTemplate("networkmanager", "org.freedesktop.NetworkManager")) << bus_.error();
    mock("AddProperty", std::string("org.freedesktop.NetworkManager"), std::string("PrimaryConnectionType"),
         sdbus::Variant(std::string("802-11-wireless")));
    Reachability::setNetworkStatus(Status::NotReachable);
    std::string description, error;
    ASSERT_TRUE(installNetworkBackend(settings_, description, error)) << error;
    ASSERT_TRUE(networkBecomes(Status::ReachableViaWiFi));

    // Another program says, in NetworkManager's name, that the network is down; NetworkManager
    // sends a change of another shape, then the primary connection becomes a modem's.
    using Properties = std::map<std::string, sdbus::Variant>;
    // A separate client on the same bus, so its signals come from a sender other than
    // NetworkManager.
    dbus::testing::Client other(bus_.address());
    other.spoof("/org/freedesktop/NetworkManager", "org.freedesktop.DBus.Properties", "PropertiesChanged",
                [](sdbus::Signal& s) {
                    s << std::string("org.freedesktop.NetworkManager")
                      << Properties{{"State", sdbus::Variant(std::uint32_t(20))}} << std::vector<std::string>{};
                });
    log::Capture capture;
    other.call("org.freedesktop.NetworkManager", "/org/freedesktop/NetworkManager", "org.freedesktop.DBus.Mock",
               "EmitSignal", std::string("org.freedesktop.DBus.Properties"), std::string("PropertiesChanged"),
               std::string("s"), std::vector<sdbus::Variant>{sdbus::Variant(std::string("another shape"))});
    other.call("org.freedesktop.NetworkManager", "/org/freedesktop/NetworkManager", "org.freedesktop.DBus.Mock",
               "SetProperty", sdbus::ObjectPath("/org/freedesktop/NetworkManager"),
               std::string("org.freedesktop.NetworkManager"), std::string("PrimaryConnectionType"),
               sdbus::Variant(std::string("gsm")));
    // Had the spoofed State 20 been taken, the status would stay NotReachable even with gsm.
    // Reaching WWAN therefore shows the spoof had no effect.
    ASSERT_TRUE(networkBecomes(Status::ReachableViaWWAN));
    EXPECT_TRUE(capture.contains("a message of another shape than expected was dropped"));
}

TEST_F(NetworkManagerTest, ABusThatGoesAwayLeavesTheKernelsView) {
    ASSERT_TRUE(bus_.startTemplate("networkmanager", "org.freedesktop.NetworkManager")) << bus_.error();
    std::string description, error;
    ASSERT_TRUE(installNetworkBackend(settings_, description, error)) << error;
    // Set to NotReachable first, so the Wi-Fi status after the bus stops can only come from the
    // kernel's route.
    mock("SetGlobalConnectionState", std::uint32_t(20));
    ASSERT_TRUE(networkBecomes(Status::NotReachable));

    log::Capture capture;
    // stopDaemon takes the whole bus away, not just NetworkManager.
    bus_.stopDaemon();
    ASSERT_TRUE(networkBecomes(Status::ReachableViaWiFi));
    // Which the monitor hears of first, the bus lost or NetworkManager gone from it, is the
    // bus's order: either way it follows the kernel.
    EXPECT_TRUE(capture.contains(": following the kernel's interfaces and default routes"));
}

// No template is started, so the backend finds no NetworkManager and follows the kernel's Wi-Fi
// route from the start.
TEST_F(NetworkManagerTest, WithoutNetworkManagerTheKernelIsFollowed) {
    log::Capture capture;
    Reachability::setNetworkStatus(Status::NotReachable);
    std::string description, error;
    ASSERT_TRUE(installNetworkBackend(settings_, description, error)) << error;
    ASSERT_TRUE(networkBecomes(Status::ReachableViaWiFi));
    EXPECT_TRUE(capture.contains("NetworkManager is not available"));

    // The default route goes: the next reading says so.
    std::ofstream(folder_ / "route") << "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\n";
    // The route file now holds only its header, so the next reading finds no default route.
    ASSERT_TRUE(networkBecomes(Status::NotReachable));

    // An unknown backend name makes the install fail, and the error text names the problem.
    NetworkSettings unknown;
    unknown.backend = "wifi";
    EXPECT_FALSE(installNetworkBackend(unknown, description, error));
    EXPECT_NE(error.find("unknown network backend"), std::string::npos);
}

}  // namespace
}  // namespace platform::net
