// The service home: the grid and what each entry opens, the sign-in gate, the first-run guide
// and the version check against the simulated distribution service.
#include <gtest/gtest.h>

#include <functional>

#include "app/account/BankCardListViewController.h"
#include "app/data/UserBaseData.h"
#include "app/services/JingDongFViewController.h"
#include "app/services/RechargeFixedViewControllers.h"
#include "app/services/RechargeViewController.h"
#include "app/services/ServiceMenuScreen.h"
#include "app/services/ServiceOrderSupport.h"
#include "app/services/ServicePages.h"
#include "app/services/UpdateCheck.h"
#include "app/shell/MarovellNavigationController.h"
#include "app/shell/Placeholders.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BannerView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TabBarController.h"
#include "sim/platform/SimFaults.h"
#include "tests/app/services/ServicesFixture.h"

namespace servicestest {
namespace {

// The home-screen tests share this fixture; it adds a shortcut to whatever the driver reports on
// top and a way back to the service home between taps.
class ServiceHome : public ServicesTest {
  protected:
    std::shared_ptr<ui::ViewController> top() { return driver().topViewController(); }
    void back() {
        // Each check in the tests below expects to start from the home. Popping to the root
        // without animation and then settling means the next tap lands on the grid rather than on
        // the screen opened before.
        servicesNav()->popToRootViewController(false);
        settle();
    }
};

TEST_F(ServiceHome, GridEntriesOpenTheirScreensAndMenuScreensAreMadeOnce) {
    auto h = openHome();
    ASSERT_TRUE(h);
    auto& d = driver();
    auto& grid = *h->menuCollectionView;
    // The fixed menu has ten entries in one section. The titles read below are what the cells
    // display, which need not match the data's titles (see index 0).
    ASSERT_EQ(grid.numberOfItems(0), 10u);
    std::vector<std::string> titles;
    for (std::size_t r = 0; r < 10; ++r) titles.push_back(grid.cellForItem({0, r})->displayText());
    EXPECT_EQ(titles, (std::vector<std::string>{"商城", "个人充值", "即时取", "转账汇款", "水电煤", "手机充值",
                                                "流量充值", "岚诺通充值", "余额查询", "拍拍贷"}));
    // The data's first title is longer than the "商城" its cell shows, so the cell text is fixed and
    // not taken from this field.
    EXPECT_EQ(h->menuDataArr()[0]["title"], "掌上商城");
    // Three to a row on a 375-point screen.
    auto size = grid.cellForItem({0, 4})->frame();
    // At 115 points wide, three cells take 345 of the 375 points; a fourth would need 460, hence
    // three to a row.
    EXPECT_EQ(size.width, 115.0);
    EXPECT_EQ(size.height, 95.0);
    EXPECT_TRUE(d.layoutProblems().empty()) << d.layoutProblems().front();
    ASSERT_EQ(h->vcArr().size(), 10u);
    // Only the mall slot holds no screen: tapping it switches tabs instead of pushing (see the end
    // of this test).
    EXPECT_EQ(h->vcArr()[0], nullptr);

    // The transfer: the same screen each time, with the entry it was made for.
    ASSERT_TRUE(tapCell(3));
    auto transfer = std::dynamic_pointer_cast<app::TransferAccountViewController>(top());
    ASSERT_TRUE(transfer);
    EXPECT_EQ(transfer->item["channelID"], "0004");
    EXPECT_TRUE(transfer->hidesBottomBarWhenPushed());
    // The home's dark bar is the home's alone; a screen that styles the bar itself keeps its
    // own colour when it comes straight from the home.
    const auto& bar = servicesNav()->navigationBar();
    // While the transfer screen is on top, the bar is not in the home's band colour; popping back
    // must restore it.
    EXPECT_FALSE(bar->barTintColor() == h->ADImage->backgroundColor());
    back();
    EXPECT_TRUE(bar->barTintColor() == h->ADImage->backgroundColor());
    // A checkout built by the services helper and pushed straight onto the home sets the bar to
    // its own fixed colour instead of inheriting the home's.
    servicesNav()->pushViewController(app::services::checkoutFor(std::make_shared<app::OrderData>(), servicesNav()),
                                      false);
    EXPECT_EQ(bar->barTintColor(), ui::Color::hex("3B3839"));
    back();
    ASSERT_TRUE(tapCell(3));
    // The transfer screen is kept after its first tap, so a second tap pushes the very same
    // instance.
    EXPECT_EQ(top(), transfer);
    back();

    // The recharge: a new recharge variant on every tap.
    ASSERT_TRUE(tapCell(1));
    auto recharge = std::dynamic_pointer_cast<app::RechargeViewController>(top());
    ASSERT_TRUE(recharge);
    EXPECT_TRUE(recharge->isRechargeViewController());
    back();
    ASSERT_TRUE(tapCell(1));
    // The recharge entry builds a fresh screen each time, unlike the transfer.
    EXPECT_NE(top(), recharge);
    back();

    // Withdrawal of the balance; the utilities page titled from its entry; the lending page.
    ASSERT_TRUE(tapCell(2));
    auto cards = std::dynamic_pointer_cast<app::BankCardListViewController>(top());
    ASSERT_TRUE(cards);
    // The card list is told its destination as 2 and receives the tapped entry, so its item title
    // is the grid's "即时取".
    EXPECT_EQ(cards->destinationType, 2u);
    EXPECT_EQ(cards->item["title"], "即时取");
    back();
    ASSERT_TRUE(tapCell(4));
    ASSERT_TRUE(std::dynamic_pointer_cast<app::WaterElectricityCoalViewController>(top()));
    EXPECT_EQ(top()->title(), "水电煤");
    back();
    ASSERT_TRUE(tapCell(9));
    auto lending = std::dynamic_pointer_cast<app::PaipaiDaiViewController>(top());
    ASSERT_TRUE(lending);
    // The lending page loads the simulator's landing page with the source id appended, so the
    // address follows whatever base the simulator listens on.
    EXPECT_EQ(lending->web->url(),
              sim_->baseUrl() + "/landingcpsnew.html?regsourceid=" + std::string(kLendingSourceId));
    back();
    ASSERT_TRUE(tapCell(9));
    EXPECT_NE(top(), lending);
    back();

    // QR collection by scanning the payer's code or by showing a code; the records.
    const std::pair<const char*, const char*> collections[] = {{"saoButton", "saoyisao"}, {"fukuaiButton", "fukuai"}};
    // Each pair is a button name and the type the collection screen must be configured with;
    // returning home between them keeps each tap on the home's button.
    for (auto [button, type] : collections) {
        ASSERT_TRUE(driver().tap(button));
        auto collection = std::dynamic_pointer_cast<app::JingDongFViewController>(top());
        ASSERT_TRUE(collection) << button;
        EXPECT_EQ(collection->type, type);
        back();
    }
    ASSERT_TRUE(driver().tap("menuVcButton"));
    // Only the class name is compared, so this check needs no header for the records screen.
    EXPECT_EQ(top()->className(), "TransactionRecordsViewController");
    back();

    // The mall is the second tab.
    ASSERT_TRUE(tapCell(0));
    // The mall entry selects the second tab (index 1) instead of pushing onto the services
    // navigation.
    EXPECT_EQ(app::MarovellTabBarController::getMarovellTabBarController()->selectedIndex(), 1u);
}

// The carousel under the advertisement band scrolls by itself and a tap on it only logs; a tap
// on the band outside its three entries opens the advertiser's page, bottom bar hidden, once the
// band shows the advertisement's picture (the home as set up shows none: the tap does nothing).
TEST_F(ServiceHome, CarouselScrollsByItselfAndTheBandOpensTheAdvertiser) {
    auto h = openHome();
    ASSERT_TRUE(h && h->banner);
    auto& banner = *h->banner;
    ASSERT_EQ(banner.images().size(), 2u);
    EXPECT_EQ(banner.images()[0]->name, "banner1");
    EXPECT_EQ(banner.images()[1]->name, "banner2");
    // The carousel sits directly under the advertisement band: its top is the band's height, it
    // spans the home's width, and it is 150 points tall.
    EXPECT_EQ(banner.frame(), (ui::Rect{0, h->ADImage->frame().height, h->view()->bounds().width, 150}));
    EXPECT_EQ(banner.currentPage(), 0u);
    // One auto-scroll interval moves from page 0 to page 1; with two pages, the next interval
    // wraps back to 0.
    driver().runFor(ui::BannerView::kDefaultAutoScrollInterval);
    EXPECT_EQ(banner.currentPage(), 1u);
    EXPECT_EQ(banner.imageView()->image()->name, "banner2");
    driver().runFor(ui::BannerView::kDefaultAutoScrollInterval);
    EXPECT_EQ(banner.currentPage(), 0u);
    EXPECT_TRUE(driver().layoutProblems().empty()) << driver().layoutProblems().front();

    ASSERT_TRUE(driver().tap("banner"));
    // A carousel tap only writes the page to the log and pushes nothing, so the home stays on top.
    EXPECT_TRUE(log_.contains("banner tapped: page 0"));
    EXPECT_EQ(top(), h);

    ui::Rect band = h->ADImage->frameInWindow();
    // The point is the middle of the band, 4 points above its bottom edge. It is not asserted
    // because, with no picture set, the tap is expected to do nothing.
    driver().tapAt({band.x + band.width / 2, band.y + band.height - 4});
    settle();
    EXPECT_EQ(top(), h);
    // Giving the band a picture is what makes the same tap open the advertiser's page.
    h->ADImage->setImage(ui::Image::named("banner1"));
    ASSERT_TRUE(driver().tapAt({band.x + band.width / 2, band.y + band.height - 4}));
    settle();
    auto advertiser = std::dynamic_pointer_cast<app::ADIMageViewController>(top());
    ASSERT_TRUE(advertiser);
    EXPECT_TRUE(advertiser->hidesBottomBarWhenPushed());
}

// A channel-list reply builds the menu from its shown channels, each entry with its screen as the
// fixed menu makes them; any reply the home gets (it asks for none) brings the fixed menu back.
TEST_F(ServiceHome, AChannelListBuildsTheMenuFromItsShownChannels) {
    auto h = openHome();
    ASSERT_TRUE(h);
    // Of four list elements, the second is hidden, and the third is not an object. Both must be
    // skipped, leaving two menu entries.
    Json reply = {{"channel", Json::array({{{"channelID", "0006"},
                                            {"channelTitle", "话费充值"},
                                            {"channelIconUrl", "serve_phone"},
                                            {"announce", "充值立减"},
                                            {"isShow", true}},
                                           {{"channelID", "0004"},
                                            {"channelTitle", "转账汇款"},
                                            {"channelIconUrl", "serve_transfer"},
                                            {"announce", ""},
                                            {"isShow", false}},
                                           "not a channel",
                                           {{"channelID", "0020"},
                                            {"channelTitle", "新服务"},
                                            {"channelIconUrl", "serve_new"},
                                            {"announce", "即将上线"},
                                            {"isShow", true}}})}};
    h->setUpCollection(&reply, true);
    ASSERT_EQ(h->menuDataArr().size(), 2u);
    // Each kept channel becomes an entry keyed image/title/announce/channelID/isShow, taken from
    // channelIconUrl, channelTitle, announce, channelID and isShow in that order.
    EXPECT_EQ(h->menuDataArr()[0], (Json{{"image", "serve_phone"},
                                         {"title", "话费充值"},
                                         {"announce", "充值立减"},
                                         {"channelID", "0006"},
                                         {"isShow", true}}));
    auto& grid = *h->menuCollectionView;
    ASSERT_EQ(grid.numberOfItems(0), 2u);
    // The first cell shows its fixed title even though the channel data calls it "话费充值".
    EXPECT_EQ(grid.cellForItem({0, 0})->displayText(), "商城");  // the first cell's fixed title
    EXPECT_EQ(grid.cellForItem({0, 1})->displayText(), "新服务");
    ASSERT_EQ(h->vcArr().size(), 2u);
    // Channel 0006 gets the phone recharge screen the fixed menu uses, and that screen receives
    // the channel's entry, including its announcement.
    auto phone = std::dynamic_pointer_cast<app::ServiceMenuScreen>(h->vcArr()[0]);
    ASSERT_TRUE(phone);
    EXPECT_EQ(h->vcArr()[0]->className(), "PhoneRechargeViewController");
    EXPECT_EQ(phone->item["announce"], "充值立减");

    // A channel without a screen of its own opens the note page with its announcement.
    ASSERT_TRUE(tapCell(1));
    auto note = std::dynamic_pointer_cast<app::NoteViewController>(top());
    ASSERT_TRUE(note);
    EXPECT_EQ(note->title(), "新服务");
    EXPECT_EQ(note->noteTextView->text(), "即将上线");
    back();

    // A reply that carries no channel list restores the fixed menu and its ten cells.
    h->responseWithDict({{"respCode", "0000"}}, app::RequestType::kChannel);
    EXPECT_EQ(h->menuDataArr(), app::ConvenientServiceViewController::fixedMenu());
    EXPECT_EQ(grid.numberOfItems(0), 10u);
}

TEST_F(ServiceHome, TheTopUpEntriesOpenTheTopUpsAndEachKeepsItsScreen) {
    ASSERT_TRUE(openHome());
    struct Case {
        std::size_t row;
        const char* screen;
        const char* channelID;
    } cases[] = {{5, "PhoneRechargeViewController", "0006"}, {6, "FlowRechargeViewController", "0007"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        ASSERT_TRUE(tapCell(c.row));
        // The extra settle lets the push finish before the top screen is read.
        settle();
        auto first = top();
        ASSERT_TRUE(first);
        EXPECT_EQ(first->className(), c.screen);
        auto menuScreen = std::dynamic_pointer_cast<app::ServiceMenuScreen>(first);
        ASSERT_TRUE(menuScreen);
        EXPECT_EQ(menuScreen->item["channelID"], c.channelID);
        EXPECT_TRUE(first->hidesBottomBarWhenPushed());
        back();
        ASSERT_TRUE(tapCell(c.row));
        settle();
        // The second tap returns the screen made on the first, so each top-up keeps its state
        // across visits.
        EXPECT_EQ(top(), first);
        back();
    }
}

TEST_F(ServiceHome, EveryEntryAsksASignedOutPersonToSignIn) {
    auto h = openHome();
    ASSERT_TRUE(h);
    auto& d = driver();
    // Installing empty user data signs the merchant out for every tap below.
    app::UserBaseData::setCurrent(std::make_shared<app::UserBaseData>());
    // The presented chain's length before any tap is the baseline each check compares against.
    const std::size_t chain = d.presentedChain().size();
    auto presentedLogin = [&] {
        auto shown = d.presentedChain();
        // Exactly one new presentation must appear, and it must be the login navigation.
        bool login = shown.size() == chain + 1 &&
                     std::dynamic_pointer_cast<app::MarovellNavigationController>(shown.back()) != nullptr;
        // Whatever was presented is dismissed so the next entry starts from the same baseline;
        // settling completes the dismissal.
        if (shown.size() > chain) shown.back()->dismissViewController(false);
        settle();
        return login;
    };
    // These are the mall, recharge, transfer and lending cells.
    for (std::size_t row : {0u, 1u, 3u, 9u}) {
        ASSERT_TRUE(tapCell(row));
        EXPECT_TRUE(presentedLogin()) << row;
    }
    for (const char* entry : {"saoButton", "fukuaiButton", "menuVcButton", "showSetupButton"}) {
        ASSERT_TRUE(d.tap(entry)) << entry;
        EXPECT_TRUE(presentedLogin()) << entry;
    }
    // No entry pushed a screen or switched tabs while signed out, including the mall entry, which
    // would otherwise select tab 1.
    EXPECT_EQ(servicesNav()->viewControllers().size(), 1u);
    EXPECT_EQ(app::MarovellTabBarController::getMarovellTabBarController()->selectedIndex(), 0u);
}

TEST_F(ServiceHome, TheGuideRunsOnceAndAgainAfterItsMarkIsRemoved) {
    auto& defaults = platform::store::UserDefaults::standard();
    // Removing the mark makes the home show the guide when it loads.
    defaults.removeObjectForKey(kIntroKey);
    auto h = openHome();
    ASSERT_TRUE(h && h->intro);
    auto& d = driver();
    auto tab = app::MarovellTabBarController::getMarovellTabBarController();
    // The guide hides both the navigation bar and the tab bar while it is up.
    EXPECT_TRUE(servicesNav()->isNavigationBarHidden());
    EXPECT_TRUE(tab->isTabBarHidden());
    // The guide covers the whole screen; its skip button is hidden.
    ui_.window()->layoutIfNeeded();
    // The frames are compared only after forcing layout, since the guide must fill the window's
    // whole bounds.
    EXPECT_TRUE(h->intro->frameInWindow() == ui_.window()->bounds());
    EXPECT_EQ(h->intro->pages().size(), 3u);
    EXPECT_FALSE(d.isShown("introSkip"));
    EXPECT_FALSE(d.isShown("lastguidebtn"));
    h->intro->scrollToPage(2);
    // The last page's button does not take taps until the show duration has run.
    EXPECT_FALSE(d.tap("lastguidebtn"));  // still fading in
    d.runFor(app::ConvenientServiceViewController::kIntroShowDuration);
    ASSERT_TRUE(d.tap("lastguidebtn"));
    // The last button stores "YES" under the guide's key, which is what suppresses the guide
    // later.
    EXPECT_EQ(defaults.objectForKey(kIntroKey), Json("YES"));
    d.runFor(app::ConvenientServiceViewController::kBarsBackDuration);
    // After the bars-back duration, the guide is removed from its superview and both bars return.
    EXPECT_EQ(h->intro->superview(), nullptr);
    EXPECT_FALSE(servicesNav()->isNavigationBarHidden());
    EXPECT_FALSE(tab->isTabBarHidden());
    EXPECT_TRUE(d.tap("showSetupButton"));

    // Marked: a new home shows no guide; unmarked (the clear-cache panel): it shows it again.
    auto again = std::make_shared<app::ConvenientServiceViewController>();
    // Touching view() loads the new home, and loading decides whether a guide is created.
    again->view();
    EXPECT_FALSE(again->intro);
    defaults.removeObjectForKey(kIntroKey);
    auto third = std::make_shared<app::ConvenientServiceViewController>();
    third->view();
    EXPECT_TRUE(third->intro);
}

// A fresh home whose set-up checks the version once, as the only screen of the window.
class VersionCheck : public ServicesTest {
  protected:
    std::shared_ptr<app::ConvenientServiceViewController> freshHome() {
        auto h = std::make_shared<app::ConvenientServiceViewController>();
        // The new home becomes the only screen in the window, so its set-up runs once on settle
        // and issues one version request.
        ui_.window()->setRootViewController(std::make_shared<app::MarovellNavigationController>(h));
        settle();
        return h;
    }
};

TEST_F(VersionCheck, OnlyANewerVersionIsOfferedAndOnlyATrustedHttpsPageOpens) {
    auto& d = driver();
    struct Case {
        const char* name;
        Json document;
        // An optional fault applied only to the version request; std::nullopt means the simulator
        // answers normally.
        std::optional<sim::SimFaults> fault;
        std::string alert;      // empty: none
        std::string confirmed;  // what 确定 opens; empty: nothing
    };
    // 2.0.6 is the version treated as current (see "same version"). Components are compared
    // numerically, so 2.0.10 counts as newer because 10 > 6, although it would sort before 2.0.6
    // as text.
    const std::string trusted = "https://downloads.example/mpos/2.1";
    std::vector<Case> cases = {
        {"newer by its second component",
         {{"versionShort", "2.1"}, {"changelog", "修复"}, {"update_url", trusted}},
         std::nullopt,
         "温馨提示\n有新版本2.1,修复,前往更新？",
         trusted},
        {"newer by its third component",
         {{"versionShort", "2.0.10"}, {"update_url", trusted}},
         std::nullopt,
         "温馨提示\n有新版本2.0.10,,前往更新？",
         trusted},
        {"plain http address",
         {{"versionShort", "2.1"}, {"update_url", "http://downloads.example/mpos"}},
         std::nullopt,
         "温馨提示\n有新版本2.1,,前往更新？",
         ""},
        {"untrusted host",
         {{"versionShort", "2.1"}, {"update_url", "https://downloads.example.evil.test/x"}},
         std::nullopt,
         "温馨提示\n有新版本2.1,,前往更新？",
         ""},
        {"same version", {{"versionShort", "2.0.6"}, {"update_url", trusted}}, std::nullopt, "", ""},
        {"older version", {{"versionShort", "2.0.5"}, {"update_url", trusted}}, std::nullopt, "", ""},
        {"version not a text", {{"versionShort", 3}, {"update_url", trusted}}, std::nullopt, "", ""},
        {"error status", {{"versionShort", "2.1"}}, sim::SimFaults::status(500), "", ""},
        {"not JSON", {{"versionShort", "2.1"}}, sim::SimFaults::replacedBody("<html>2.1</html>"), "", ""},
        {"a list", {{"versionShort", "2.1"}}, sim::SimFaults::replacedBody(R"([{"versionShort":"2.1"}])"), "", ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The opener and the faults are reset so each case sees only its own opened addresses and
        // reply.
        platform::UrlOpener::shared().reset();
        sim_->clearFaults();
        if (c.fault) {
            // The fault is limited to the version operation so the rest of the set-up traffic is
            // unaffected.
            c.fault->onlyFor = sim::kLatestVersionOperation;
            sim_->setFaults(*c.fault);
        }
        sim_->setLatestVersion(c.document);
        std::size_t before = latestVersionRequests().size();
        freshHome();
        // Each fresh home must send exactly one version request.
        ASSERT_EQ(latestVersionRequests().size(), before + 1);
        EXPECT_TRUE(latestVersionRequests().back().signatureValid);  // the configured token went
        EXPECT_EQ(d.alertText(), c.alert);
        if (!c.alert.empty()) {
            ASSERT_TRUE(d.tapAlertButton("确定"));
            auto opened = platform::UrlOpener::shared().openedURLs();
            // 确定 opens the update address only for the https, trusted-host cases; for the others
            // the alert still shows but nothing opens.
            EXPECT_EQ(opened, c.confirmed.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.confirmed});
        }
    }
    // Faults are cleared so the 取消 check gets a normal newer-version reply.
    sim_->clearFaults();
    // "取消" does nothing; the token never reaches the log.
    sim_->setLatestVersion({{"versionShort", "2.1"}, {"update_url", trusted}});
    platform::UrlOpener::shared().reset();
    freshHome();
    ASSERT_TRUE(d.tapAlertButton("取消"));
    EXPECT_TRUE(platform::UrlOpener::shared().openedURLs().empty());
    EXPECT_FALSE(d.alert());
    // The distribution token must not appear anywhere in the captured log.
    EXPECT_FALSE(log_.contains(sim::kDistributionApiToken));
}

TEST_F(VersionCheck, WithoutUsableSettingsNothingIsAsked) {
    Json raw = app::AppConfig::current()->raw;
    // The three changed settings are: the whole distribution section removed, a token that is too
    // short, and an app id with path segments.
    for (auto change : {std::function<void(Json&)>([](Json& r) { r.erase("distribution"); }),
                        std::function<void(Json&)>([](Json& r) { r["distribution"]["apiToken"] = "short"; }),
                        std::function<void(Json&)>([](Json& r) { r["distribution"]["appId"] = "../../etc"; })}) {
        Json changed = raw;
        change(changed);
        std::string error;
        // The install is done directly from the changed JSON. Each fresh home then runs its set-up
        // under that setting and must send no request.
        app::AppConfig::install(app::AppConfig::fromJson(changed, error));
        freshHome();
    }
    EXPECT_TRUE(latestVersionRequests().empty());
    // The service refuses a wrong token.
    bool done = false;
    platform::HttpRequest request;
    request.method = platform::HttpMethod::Get;
    // This request goes straight to the simulator, bypassing the home, to show that the service
    // checks the token itself.
    request.url =
        sim_->baseUrl() + "/apps/latest/" + sim::kDistributionAppId + "?apiToken=00000000000000000000000000000000";
    request.acceptableContentTypes.clear();
    long status = 0;
    platform::HttpClient::get(request, [&](platform::HttpResponse r) {
        status = r.status;
        done = true;
    });
    // The main loop runs until the callback has recorded the status.
    platform::runMainUntil([&] { return done; });
    EXPECT_EQ(status, 401);
    // This direct request is the only version request recorded, since none of the three homes sent
    // one.
    ASSERT_EQ(latestVersionRequests().size(), 1u);
    EXPECT_FALSE(latestVersionRequests().back().signatureValid);
}

TEST(UpdateAddress, OnlyHttpsOnATrustedHost) {
    const std::vector<std::string> hosts{"downloads.example"};
    struct Case {
        const char* url;
        bool allowed;
    };
    // Scheme and host match regardless of case, and a numeric port, a query or an empty path are
    // allowed. Lookalike suffixes, hosts in the path, user-info and backslash tricks, bad ports,
    // spaces, other schemes and empty input are rejected.
    for (auto c : std::vector<Case>{{"https://downloads.example/mpos.ipa", true},
                                    {"HTTPS://Downloads.Example:8443/x?y=1", true},
                                    {"https://downloads.example", true},
                                    {"http://downloads.example/mpos.ipa", false},
                                    {"https://downloads.example.evil.test/", false},
                                    {"https://evil.test/downloads.example", false},
                                    {"https://downloads.example@evil.test/", false},
                                    {"https://downloads.example:80x/", false},
                                    {"https://downloads.example\\@evil.test/", false},
                                    {"https://downloads.example/a b", false},
                                    {"javascript:alert(1)", false},
                                    {"", false}}) {
        EXPECT_EQ(app::isAllowedUpdateUrl(c.url, hosts), c.allowed) << c.url;
    }
}

}  // namespace
}  // namespace servicestest
