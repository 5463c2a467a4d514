// The tab root: the message poll with its reminders, and the return to sign-in.
#include "tests/app/shell/ShellFixture.h"

#include "app/shell/MarovellTabBarController.h"
#include "app/shell/Placeholders.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/RadioButton.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Storyboard.h"

namespace shelltest {
namespace {

using platform::store::UserDefaults;

TEST_F(ShellTest, FirstPollSchedulesRemindersOldestFirstAndStoresTheNewestId) {
    // Clearing the table leaves only the three messages added here, ids 1 to 3.
    sim_->db().query("DELETE FROM messages", {});
    addMessage(kMerchant, 1, "最早", "1");
    addMessage(kMerchant, 2, "中间", "0");
    addMessage(kMerchant, 3, "新的", "1");
    auto& d = driver();
    signIn(kMerchant, kPassword);
    settle();
    auto start = platform::wallNow();
    // Picking a tab after sign-in starts the first poll, which asks with both ids at "0" and
    // request type "02".
    ASSERT_TRUE(d.tapTitle("商城"));
    settle();
    auto polls = sent("MsgList");
    ASSERT_EQ(polls.size(), 1u);
    EXPECT_EQ(polls[0].request->value("firstMsgID"), "0");
    EXPECT_EQ(polls[0].request->value("lastMsgID"), "0");
    EXPECT_EQ(polls[0].request->value("requestType"), "02");

    auto scheduled = platform::events::LocalNotifications::shared().scheduledLocalNotifications();
    // Only ids 1 and 3 get reminders, oldest first; the message added with "0" as its last
    // argument gets none.
    ASSERT_EQ(scheduled.size(), 2u);
    EXPECT_EQ(scheduled[0].alertBody, "最早");
    EXPECT_EQ(scheduled[1].alertBody, "新的");
    for (auto& n : scheduled) {
        // Each fire date is 10 seconds after some instant during the poll: no earlier than start
        // plus 10 s, no later than now plus 10 s.
        EXPECT_GE(n.fireDate, start + std::chrono::seconds(10));
        EXPECT_LE(n.fireDate, platform::wallNow() + std::chrono::seconds(10));
        EXPECT_EQ(n.soundName, platform::events::kDefaultSoundName);
    }
    // The newest id of the first reply, 3, is kept under the number followed by oldMsgId.
    EXPECT_EQ(UserDefaults::standard().stringForKey(std::string(kMerchant) + "oldMsgId"), "3");

    // A later poll asks from the stored id; its answers change nothing, refusals toast.
    addMessage(kMerchant, 4, "再来", "1");
    ASSERT_TRUE(d.tapTitle("服务"));
    settle();
    // The second poll asks from the stored 3; message 4 in its reply schedules nothing and leaves
    // the stored id at 3.
    EXPECT_EQ(sent("MsgList").back().request->value("firstMsgID"), "3");
    EXPECT_EQ(platform::events::LocalNotifications::shared().scheduledLocalNotifications().size(), 2u);
    EXPECT_EQ(UserDefaults::standard().stringForKey(std::string(kMerchant) + "oldMsgId"), "3");

    // Running 11 seconds passes both fire dates, so both reminders are delivered.
    d.runFor(std::chrono::seconds(11));
    EXPECT_EQ(platform::events::LocalNotifications::shared().deliveredNotifications().size(), 2u);
}

TEST_F(ShellTest, FirstPollStoresTheNewestIdOnlyWhenItHasOne) {
    // oldMsgIdKey is built from this number, so the session must carry it before the replies are
    // handled.
    app::UserBaseData::current()->setMobileNo(std::string(kMerchant));
    const std::string key = app::MarovellTabBarController::oldMsgIdKey(kMerchant);
    struct Case {
        const char* name;
        nlohmann::ordered_json newest;
        std::optional<std::string> stored;  // what the next poll asks from ("0" when absent)
    } cases[] = {
        {"no id, nothing stored yet", {{"msgTitle", "无编号"}}, std::nullopt},
        {"a number keeps its digits", {{"msgID", 13}}, "13"},
        {"no id", {{"msgTitle", "无编号"}}, "13"},
        {"empty id", {{"msgID", ""}}, "13"},
        {"null id", {{"msgID", nullptr}}, "13"},
        {"text id", {{"msgID", "14"}}, "14"},
    };
    // Each case uses a new tab bar so its reply counts as a first reply, but all share one stored
    // key and run in order: no id leaves it absent, 13 stores "13", no, empty and null ids keep
    // "13", and "14" replaces it.
    for (const auto& c : cases) {
        auto tab = std::make_shared<app::MarovellTabBarController>();  // its first reply
        tab->responseWithDict(
            {{"respCode", "0000"}, {"data", {{"msgList", nlohmann::ordered_json::array({c.newest})}}}},
            app::RequestType::kMsgList);
        EXPECT_EQ(UserDefaults::standard().stringForKey(key), c.stored) << c.name;
    }
}

TEST_F(ShellTest, SessionEndFromAnyScreenReturnsToSignInAndForgetsTheMerchant) {
    auto& d = driver();
    signIn(kMerchant, kPassword);
    settle();
    expireSessions();
    // After expiry the next poll's reply ends the session from the tab screen: one toast, only the
    // sign-in root presented, password cleared, number kept.
    ASSERT_TRUE(d.tapTitle("商城"));
    settle();
    EXPECT_EQ(d.toasts(), std::vector<std::string>{"登录已失效,请重新登录"});
    EXPECT_EQ(d.presentedChain().size(), 1u);
    auto top = d.topViewController();
    ASSERT_TRUE(std::dynamic_pointer_cast<app::LoginViewController>(top));
    EXPECT_EQ(d.text("passwordTextField"), "");
    EXPECT_EQ(d.text("accountTextField"), kMerchant);
    auto session = app::UserBaseData::current();
    EXPECT_FALSE(session->isSignedIn());
    // The token must be absent or empty once the session ends.
    EXPECT_FALSE(session->token().has_value() && !session->token()->empty());

    // The next sign-in's envelope carries the typed number, not the previous merchant's.
    addMerchant("13900139000", "pw2");
    signIn("13900139000", "pw2");
    settle();
    auto logins = sent("UserLogin");
    // Two logins in all, the first merchant's and this one, and the newer envelope carries the
    // number just typed.
    ASSERT_EQ(logins.size(), 2u);
    EXPECT_EQ(*logins.back().request->attribute("phone"), "13900139000");
    EXPECT_EQ(app::UserBaseData::current()->mobileNo(), "13900139000");
    EXPECT_EQ(d.presentedChain().size(), 2u);
}

TEST_F(ShellTest, MarksAndTabIconsShowTheirState) {
    namespace ui = platform::ui;
    // Each state of a mark is drawn, and its two states differ.
    struct Pair {
        const char* off;
        const char* on;
    } pairs[] = {{"yuandian", "xuanzeyuandian"},
                 {"pay_choose_normal", "pay_choose_selected"},
                 {"tab_serve", "tab_serve_press"},
                 {"tab_shop", "tab_shop_press"},
                 {"tab_account", "tab_account_press"}};
    // Every image pair must load with pixels and differ in its pixel data.
    for (auto& p : pairs) {
        auto off = ui::Image::named(p.off), on = ui::Image::named(p.on);
        ASSERT_TRUE(off->hasPixels() && on->hasPixels()) << p.off;
        EXPECT_NE(off->rgba, on->rgba) << p.off;
    }
    // An agreement box as the forms make it: ticked and unticked look different on the screen.
    auto box = ui::RadioButton::create({0, 0, 24, 24});
    box->setImage(ui::Image::named("yuandian"));
    box->setImage(ui::Image::named("xuanzeyuandian"), ui::ControlStateSelected);
    // Snapshots at scale 2, before and after selection, must differ once the selected-state image
    // is set.
    auto unticked = ui::Renderer::snapshot(*box, 2);
    box->setSelected(true);
    auto ticked = ui::Renderer::snapshot(*box, 2);
    ASSERT_TRUE(unticked.hasPixels());
    EXPECT_NE(ticked.rgba, unticked.rgba);

    // The tab bar draws its icons: the chosen tab's highlighted one, the others plain.
    auto& d = driver();
    signIn(kMerchant, kPassword);
    settle();
    ASSERT_TRUE(d.tapTitle("商城"));
    settle();
    std::vector<std::string> icons;
    for (const char* name : {"tabIcon0", "tabIcon1", "tabIcon2"}) {
        auto icon = std::dynamic_pointer_cast<ui::ImageView>(d.find(name));
        // A missing icon view is recorded as "no icon" so the vector comparison shows which one is
        // absent.
        icons.push_back(icon ? icon->imageName() : "no icon");
    }
    // With the second tab chosen only its icon carries the press image.
    EXPECT_EQ(icons, (std::vector<std::string>{"tab_serve", "tab_shop_press", "tab_account"}));
}

TEST_F(ShellTest, TabPickWithoutASignedInSessionPresentsTheLoginNavigation) {
    auto& d = driver();
    signIn(kMerchant, kPassword);
    settle();
    // Clearing the sign-in under the tab bar makes the next tab pick present a login navigation as
    // a third level instead of polling.
    app::UserBaseData::current()->clearSignIn();
    ASSERT_TRUE(d.tapTitle("我的"));
    settle();
    EXPECT_TRUE(sent("MsgList").empty());
    auto chain = d.presentedChain();
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(chain[2]->className(), "MarovellNavigationController");
    EXPECT_EQ(d.topViewController()->className(), "LoginViewController");
}

TEST_F(ShellTest, ReaderListSceneHidesTheTabBarAndStoresTheBoundReader) {
    auto scene = platform::ui::Storyboard::instantiate("Main", "MyCreditCardMachineVC");
    auto list = std::dynamic_pointer_cast<app::MyCreditCardMachineVC>(scene);
    ASSERT_NE(list, nullptr);
    // The reader list hides the tab bar when pushed, and binding a reader stores its serial under
    // SerialNumber.
    EXPECT_TRUE(list->hidesBottomBarWhenPushed());
    list->bindReader("KT0123456789");
    EXPECT_EQ(UserDefaults::standard().stringForKey("SerialNumber"), "KT0123456789");
}

}  // namespace
}  // namespace shelltest
