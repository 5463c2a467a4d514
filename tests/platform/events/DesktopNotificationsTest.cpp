// Fired notifications on the desktop, against python3-dbusmock's notification daemon on a
// private bus; without the service they stay in the application, with one log line.
#include "platform/events/DesktopNotifications.h"

#include <gtest/gtest.h>

#include "platform/core/RunLoop.h"
#include "platform/core/TestLoop.h"
#include "platform/dbus/testing/PrivateBus.h"
#include "platform/events/LocalNotifications.h"
#include "platform/log/Capture.h"

namespace platform::events {
namespace {

using Calls = std::vector<sdbus::Struct<std::uint64_t, std::string, std::vector<sdbus::Variant>>>;

// Each test gets a virtual clock and a private bus. SetUp stops at once, showing the bus's error,
// if the bus has no address.
class DesktopNotificationsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RunLoop::bindMainThread();
        LocalNotifications::shared().reset();
        ASSERT_FALSE(bus_.address().empty()) << bus_.error();
    }
    void TearDown() override {
        std::string description, error;
        // Installing from empty settings replaces the desktop backend bound to this test's bus
        // before the bus goes away.
        installNotificationBackend({}, description, error);
        LocalNotifications::shared().reset();
        RunLoop::main().clear();
    }

    // Selects the desktop backend on the private bus. It passes the display name, which becomes
    // the notification's app name and summary, and the desktop-entry id sent as a hint.
    void install() {
        std::string description, error;
        ASSERT_TRUE(installNotificationBackend({"desktop", bus_.settings(), "Marovell", "com.example.Till"},
                                               description, error))
            << error;
        EXPECT_EQ(description, "the desktop's notification service");
    }
    void fire(const std::string& body, const std::string& sound) {
        // The date is the wall clock's now, so the notification is due at once.
        LocalNotifications::shared().scheduleLocalNotification({wallNow(), body, sound, nullptr});
        // The wait ends when the last delivered notification carries this body, so every fire()
        // waits for its own delivery.
        ASSERT_TRUE(runMainUntil([&] {
            auto delivered = LocalNotifications::shared().deliveredNotifications();
            return !delivered.empty() && delivered.back().alertBody == body;
        }));
    }
    // The Notify calls the mock daemon received.
    Calls notifies() {
        // A separate connection asks the mock's GetCalls for every call it recorded. Field 1 of
        // each call is the method name, and only Notify calls are kept.
        auto connection = sdbus::createSessionBusConnectionWithAddress(bus_.address());
        auto proxy = sdbus::createProxy(*connection, "org.freedesktop.Notifications", "/org/freedesktop/Notifications");
        Calls calls, found;
        proxy->callMethod("GetCalls").onInterface("org.freedesktop.DBus.Mock").storeResultsTo(calls);
        for (const auto& c : calls)
            if (std::get<1>(c) == "Notify") found.push_back(c);
        return found;
    }

    std::shared_ptr<VirtualClock> clock_ = std::make_shared<VirtualClock>();
    ScopedClock scopedClock_{clock_};
    dbus::testing::PrivateBus bus_;
};

TEST_F(DesktopNotificationsTest, FiredNotificationsAreShownByTheDesktop) {
    ASSERT_TRUE(bus_.startTemplate("notification_daemon", "org.freedesktop.Notifications")) << bus_.error();
    install();
    fire("您有一笔新的交易", kDefaultSoundName);
    fire("提现已到账", "");
    Calls calls;
    // The calls reach the daemon asynchronously, so the query repeats until both Notify calls are
    // recorded.
    ASSERT_TRUE(runMainUntil([&] { return (calls = notifies()).size() == 2; }));
    struct Expected {
        const char* body;
        bool silent;
    } expected[] = {{"您有一笔新的交易", false}, {"提现已到账", true}};
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& args = std::get<2>(calls[i]);
        // Notify takes eight arguments: app name, replaced id, icon, summary, body, actions, hints
        // and timeout.
        ASSERT_EQ(args.size(), 8u);
        EXPECT_EQ(args[0].get<std::string>(), "Marovell");  // the application's display name
        EXPECT_EQ(args[3].get<std::string>(), "Marovell");  // as the summary
        EXPECT_EQ(args[4].get<std::string>(), expected[i].body);
        auto hints = args[6].get<std::map<std::string, sdbus::Variant>>();
        // An empty sound name adds the suppress-sound hint. The default sound adds none.
        EXPECT_EQ(hints.count("suppress-sound"), expected[i].silent ? 1u : 0u);
        ASSERT_EQ(hints.count("desktop-entry"), 1u);
        EXPECT_EQ(hints["desktop-entry"].get<std::string>(), "com.example.Till");
        EXPECT_EQ(args[7].get<std::int32_t>(), -1);  // the desktop's own display time
    }
}

// No template is started here, so nothing owns the notification name on the bus.
TEST_F(DesktopNotificationsTest, WithoutTheServiceNotificationsStayInTheApplication) {
    log::Capture capture;
    install();
    fire("您有一笔新的交易", kDefaultSoundName);
    ASSERT_TRUE(runMainUntil([&] { return capture.contains("notification service is not available"); }));
    ASSERT_TRUE(runMainUntil([&] { return capture.contains("the desktop did not show a notification"); }));
    fire("提现已到账", kDefaultSoundName);  // no second line for the same failure
    // This gives the second notification time to fail as well before the lines are counted.
    runMainFor(std::chrono::milliseconds(100), std::chrono::milliseconds(200));
    int lines = 0;
    for (const auto& line : capture.lines()) lines += line.find("did not show") != std::string::npos;
    EXPECT_EQ(lines, 1);

    std::string description, error;
    NotificationSettings unknown;
    unknown.backend = "popup";
    // An unknown backend name is refused with an error.
    EXPECT_FALSE(installNotificationBackend(unknown, description, error));
    EXPECT_NE(error.find("unknown notifications backend"), std::string::npos);
}

}  // namespace
}  // namespace platform::events
