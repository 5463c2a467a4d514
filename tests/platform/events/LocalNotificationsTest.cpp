// Local notifications fire on the main loop when the virtual clock reaches their date.
#include <gtest/gtest.h>

#include "platform/core/RunLoop.h"
#include "platform/core/TestLoop.h"
#include "platform/events/LocalNotifications.h"

using namespace platform;
using namespace platform::events;

namespace {

// The virtual clock stays installed for the fixture's life. Each test uses its own
// LocalNotifications, not the shared one.
class LocalNotificationsTest : public ::testing::Test {
  protected:
    void SetUp() override { RunLoop::bindMainThread(); }
    void TearDown() override { RunLoop::main().clear(); }

    // The date is relative to the wall clock now. A negative offset gives a notification that is
    // already overdue.
    LocalNotification at(Duration fromNow, std::string body) {
        return LocalNotification{wallNow() + fromNow, std::move(body), kDefaultSoundName, nullptr};
    }

    std::shared_ptr<VirtualClock> clock_ = std::make_shared<VirtualClock>();
    ScopedClock scoped_{clock_};
    LocalNotifications notifications_;
};

}  // namespace

TEST_F(LocalNotificationsTest, FireInDateOrderOnTheMainLoop) {
    notifications_.registerUserNotificationSettings(kNotificationTypeBadge | kNotificationTypeAlert);
    EXPECT_EQ(notifications_.registeredTypes(), 5);

    std::vector<std::pair<std::string, Duration>> fired;
    Instant start = clock_->now();
    notifications_.setHandler([&](const LocalNotification& n) {
        EXPECT_TRUE(RunLoop::isMainThread());
        fired.emplace_back(n.alertBody, clock_->now() - start);
    });
    notifications_.scheduleLocalNotification(at(10s, "新消息二"));
    notifications_.scheduleLocalNotification(at(5s, "新消息一"));
    notifications_.scheduleLocalNotification(at(-1s, "overdue"));
    EXPECT_EQ(notifications_.scheduledLocalNotifications().size(), 3u);

    // Moving the clock delivers nothing by itself. Delivery waits for the main loop to run.
    clock_->advance(20s);
    EXPECT_TRUE(fired.empty());  // only the main loop delivers them
    ASSERT_TRUE(runMainUntil([&] { return fired.size() == 3; }));
    // Notifications fire in date order, not in the order they were scheduled, so the overdue one
    // comes first.
    EXPECT_EQ(fired[0].first, "overdue");
    EXPECT_EQ(notifications_.scheduledLocalNotifications().size(), 0u);
    EXPECT_EQ(notifications_.deliveredNotifications().size(), 3u);
}

TEST_F(LocalNotificationsTest, TimesFollowTheVirtualClock) {
    std::vector<std::string> fired;
    notifications_.setHandler([&](const LocalNotification& n) { fired.push_back(n.alertBody); });
    notifications_.scheduleLocalNotification(at(10s, "b"));
    notifications_.scheduleLocalNotification(at(5s, "a"));
    // After 6 s only the 5 s notification is due. The 10 s one stays scheduled.
    runMainFor(6s);
    EXPECT_EQ(fired, std::vector<std::string>{"a"});
    EXPECT_EQ(notifications_.scheduledLocalNotifications().size(), 1u);
    // By 11 s in all, the 10 s notification has fired too.
    runMainFor(5s);
    EXPECT_EQ(fired, (std::vector<std::string>{"a", "b"}));

    notifications_.scheduleLocalNotification(at(10s, "cancelled"));
    // Cancelling drops the pending notification, so 20 s later nothing more has fired.
    notifications_.cancelAllLocalNotifications();
    runMainFor(20s);
    EXPECT_EQ(fired.size(), 2u);
}
