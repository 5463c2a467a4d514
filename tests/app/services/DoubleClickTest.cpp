// Double clicks on the way out of a panel, through the screen test driver (two taps at one spot,
// some milliseconds apart on the clock): the click that answers an alert or makes a choice takes
// the rest of its double click with it, so its second click taps nothing the panel covered and
// chooses nothing again. A deliberate click at the same spot once the double click is over is
// taken, and reaches what lies there.
// - The reminder to turn Bluetooth off on the audio road, answered 取消 or 关闭: no card is read,
//   no card-holder check opens; 关闭 asks for the Bluetooth settings once.
// - The sign-out alert: 取消 opens no 修改密码 behind it; 确定 signs out and taps no 指纹登录.
// - The reader-kind chooser: the recharge form's 确认 behind the choice orders nothing.
// - The pay-way sheet: a choice is reported once; a far tap while it shows the choice reaches the
//   form beneath.
// - The panels a click removes, dismisses or hides, whatever they are: the withdrawal's
//   trading-password panel, the data top-up's contact picker, the signature pad; and those it
//   sets on their way out: the service home's guide fading out, the settings drawer sliding shut.
#include "app/account/MyAccountViewController.h"
#include "app/account/TakeCashViewController.h"
#include "app/checkout/HandSignViewController.h"
#include "app/services/FlowRechargeViewController.h"
#include "app/services/TopUpScenes.h"
#include "platform/device/Contacts.h"
#include "platform/net/UrlOpener.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/DoubleClick.h"
#include "platform/ui/DrawingView.h"
#include "platform/ui/PeoplePickerNavigationController.h"
#include "platform/ui/SideMenuController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TouchInput.h"
#include "tests/app/checkout/AudioJackRig.h"
#include "tests/app/services/SmokeFixture.h"

namespace checkouttest {
namespace {

using namespace std::chrono_literals;
using platform::ui::Point;
using platform::ui::View;

class DoubleClickTest : public SmokeRoad {
  protected:
    void SetUp() override {
        app::addSceneRegistrar(app::registerTopUpScenes);
        SmokeRoad::SetUp();
    }
    // Counts the taps `v`, a control, takes from now on.
    static std::shared_ptr<int> countTaps(const std::shared_ptr<View>& v) {
        auto taps = std::make_shared<int>(0);
        auto control = std::dynamic_pointer_cast<platform::ui::Control>(v);
        if (!control) ADD_FAILURE() << "no control to count the taps of";
        if (control)
            control->addAction(platform::ui::ControlEvent::TouchUpInside, [taps](platform::ui::Control&) { ++*taps; });
        return taps;
    }
    // The centre of the one button titled `title` of the alert on screen.
    Point alertButton(const std::string& title) {
        auto all =
            driver().findAll([&](const View& v) { return v.name() == "alertButton" && v.displayText() == title; });
        EXPECT_EQ(all.size(), 1u) << title;
        return all.empty() ? Point{} : all.back()->frameInWindow().center();
    }
    // Two clicks `gap` apart at `p`, as a quick hand makes them: the first is taken; whether the
    // second was. `between` looks at what the first click left.
    bool doubleClick(Point p, platform::Duration gap, const std::function<void()>& between = {}) {
        EXPECT_TRUE(driver().tapAt(p));
        if (between) between();
        driver().runFor(gap);
        return driver().tapAt(p);
    }
    // What a double click left, once the clock has run on as long as its effects would take.
    void afterwards() { driver().runFor(10s); }
    // 个人充值, 支付方式: the recharge form, with the pay-way sheet slid up over it.
    std::shared_ptr<app::RechargeViewController> payWaySheetOverTheForm() {
        if (!tapEntry("个人充值")) return nullptr;
        auto form = driver().top<app::RechargeViewController>();
        if (!form) return nullptr;
        driver().runFor(app::RechargeViewController::kKeyboardDelay);
        if (!tapWhenReady("paywayBtn")) return nullptr;
        driver().runFor(app::PaywayView::kSlide);
        return form;
    }
};

struct ReminderCase {
    const char* button;
    std::size_t opened;  // addresses the desktop is asked to open
    platform::Duration gap;
};

class BluetoothReminderTest : public DoubleClickTest, public ::testing::WithParamInterface<ReminderCase> {
  protected:
    void SetUp() override {
        DoubleClickTest::SetUp();
        rig_.setUp();
    }
    void TearDown() override {
        rig_.tearDown();
        DoubleClickTest::TearDown();
    }
    AudioJackRig rig_;
};

// 个人充值, 12.34, 刷卡支付, 音频, agree, 确认; the reminder comes to rest over the checkout, its
// button right over 确认支付, and is double clicked.
TEST_P(BluetoothReminderTest, ADoubleClickOnItsButtonReadsNoCard) {
    const ReminderCase& c = GetParam();
    auto& d = driver();
    sim::itavo::ScriptedCard chip;
    chip.ic = true;
    chip.pan = kNewCard;
    chip.track2 = std::string(kNewCard) + "=29121010000012300000";
    sim::itavo::ItavoAudioReader::Options options;
    options.terminalKind = 0x05;  // the audio IC reader
    auto reader = rig_.plug(d, options, chip);
    ASSERT_TRUE(rechargeFormByCard("itavoPlugeButton", "音频"));
    ASSERT_TRUE(tapWhenReady("comfirt"));
    ASSERT_TRUE(waitFor([&] {
        auto a = d.alert();
        return a && a->message() == "使用音频前,请关闭系统蓝牙";
    }));
    d.runUntilAlertsInPlace();
    auto checkout = std::dynamic_pointer_cast<app::OrderViewController>(tabNav(0)->topViewController());
    ASSERT_TRUE(checkout);
    auto pay = checkout->view()->viewNamed("comfirt");
    ASSERT_TRUE(pay);
    const Point spot = alertButton(c.button);
    ASSERT_TRUE(pay->frameInWindow().contains(spot));
    auto paid = countTaps(pay);
    const std::size_t opened = platform::UrlOpener::shared().openedURLs().size();
    const std::size_t heard = reader->commands().size();

    EXPECT_FALSE(doubleClick(spot, c.gap));
    afterwards();
    EXPECT_FALSE(d.alert());
    EXPECT_EQ(*paid, 0);
    EXPECT_EQ(tabNav(0)->topViewController(), checkout);
    EXPECT_EQ(reader->commands().size(), heard);
    auto urls = platform::UrlOpener::shared().openedURLs();
    ASSERT_EQ(urls.size(), opened + c.opened);
    if (c.opened) EXPECT_EQ(urls.back(), "prefs:root=Bluetooth");

    // A deliberate click there now pays: the card is read, and its holder is checked.
    ASSERT_TRUE(d.tapAt(spot));
    EXPECT_EQ(*paid, 1);
    ASSERT_TRUE(waitFor([&] { return d.top<app::BankCarCheckViewController>() != nullptr; }));
    EXPECT_EQ(d.text("carNumTextF"), kNewCard);
}

INSTANTIATE_TEST_SUITE_P(Buttons, BluetoothReminderTest,
                         ::testing::Values(ReminderCase{"取消", 0, 120ms}, ReminderCase{"关闭", 1, 120ms},
                                           ReminderCase{"取消", 0, 400ms}, ReminderCase{"关闭", 1, 80ms}));

// 我的, 退出登录: the alert "确定要退出登录吗?" comes to rest, and one of its buttons is double
// clicked. 取消 lies over the menu's 修改密码 row, 确定 over the sign-in screen's 指纹登录.
TEST_F(DoubleClickTest, ADoubleClickOnTheSignOutAlertTapsNothingBehindIt) {
    auto& d = driver();
    // As the application starts: a screen whose field edits is lifted clear of the keyboard (the
    // sign-in screen, whose number field edits as it comes).
    platform::ui::Application::shared().setKeyboardAvoidanceEnabled(true);
    auto window = d.window();
    struct Case {
        const char* button;
        bool signsOut;
    } cases[] = {{"取消", false}, {"确定", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        if (!app::UserBaseData::current()->isSignedIn()) break;
        tab()->setSelectedIndex(2);
        settle();
        auto hub = std::dynamic_pointer_cast<app::MyAccountViewController>(tabNav(2)->viewControllers().front());
        ASSERT_TRUE(hub);
        auto& table = *hub->myAccountTableView;
        table.scrollRectToVisible(hub->OutFootView->frame());
        settle();
        ASSERT_TRUE(d.tap("tuichu"));
        ASSERT_TRUE(d.alertView());
        d.runUntilAlertsInPlace();
        const Point spot = alertButton(c.button);
        if (!c.signsOut) {
            auto row = table.cellForRow({3, 1});
            ASSERT_TRUE(row);
            ASSERT_TRUE(row->frameInWindow().contains(spot));
        }
        const auto stack = tabNav(2)->viewControllers();
        // Once signed out, 指纹登录 lies there.
        std::shared_ptr<int> fingerprint;
        auto signInScreen = [&] {
            if (!c.signsOut) return;
            auto touchId = platform::ui::findView<platform::ui::Button>(
                window, [](const platform::ui::Button& b) { return b.name() == "touchidBtn" && b.isVisible(); });
            ASSERT_TRUE(touchId);
            EXPECT_TRUE(touchId->frameInWindow().contains(spot));
            fingerprint = countTaps(touchId);
        };

        EXPECT_FALSE(doubleClick(spot, 120ms, signInScreen));
        if (c.signsOut) ASSERT_TRUE(fingerprint);
        afterwards();
        EXPECT_FALSE(d.alertView());
        EXPECT_FALSE(d.alert());
        EXPECT_EQ(app::UserBaseData::current()->isSignedIn(), !c.signsOut);
        if (c.signsOut) {
            EXPECT_EQ(*fingerprint, 0);
            EXPECT_EQ(topClass(), "LoginViewController");
        } else {
            EXPECT_EQ(tabNav(2)->viewControllers(), stack);
        }

        // A deliberate click there now reaches what lies behind.
        ASSERT_TRUE(d.tapAt(spot));
        settle();
        if (c.signsOut) {
            EXPECT_EQ(*fingerprint, 1);
        } else {
            EXPECT_EQ(tabNav(2)->viewControllers().size(), stack.size() + 1);
            tabNav(2)->popToRootViewController(false);
            settle();
        }
        d.runFor(platform::ui::doubleClickSettings().interval);
    }
}

// 个人充值, 12.34, 刷卡支付: the reader-kind chooser comes to rest over the form, 达科蓝牙 right over
// the form's 确认, and 达科蓝牙 is double clicked.
TEST_F(DoubleClickTest, ADoubleClickOnAReaderKindOrdersNothing) {
    auto& d = driver();
    ASSERT_TRUE(tapEntry("个人充值"));
    auto form = d.top<app::RechargeViewController>();
    ASSERT_TRUE(form);
    d.runFor(app::RechargeViewController::kKeyboardDelay);
    d.clear("finalPrice");
    d.type("finalPrice", "12.34");
    ASSERT_TRUE(tapWhenReady("paywayBtn"));
    d.runFor(app::PaywayView::kSlide);
    ASSERT_TRUE(tapWhenReady("payway1001"));
    d.runFor(app::PayWayViewController::kSlideIn);
    auto kind = d.find("dcBTButton");
    auto confirm = form->view()->viewNamed("comfirt");
    ASSERT_TRUE(kind && confirm);
    const Point spot = kind->frameInWindow().center();
    ASSERT_TRUE(confirm->frameInWindow().contains(spot));
    auto confirmed = countTaps(confirm);
    const std::size_t ordered = requests("RequestOrder").size();

    EXPECT_FALSE(doubleClick(spot, 120ms));
    afterwards();
    EXPECT_EQ(form->payWay, std::optional<std::string>("达科蓝牙"));
    EXPECT_EQ(*confirmed, 0);
    EXPECT_EQ(requests("RequestOrder").size(), ordered);
    EXPECT_EQ(d.top<app::RechargeViewController>(), form);

    // A deliberate click there now orders.
    ASSERT_TRUE(d.tapAt(spot));
    EXPECT_EQ(*confirmed, 1);
    ASSERT_TRUE(waitFor([&] { return requests("RequestOrder").size() == ordered + 1; }));
}

// 个人充值, 支付方式: the pay-way sheet slides up, and 刷卡支付 is double clicked. The choice is
// reported once: the reader-kind chooser it brings slides in once, in place half a second after
// the click.
TEST_F(DoubleClickTest, ADoubleClickOnAPayWayIsOneChoice) {
    auto& d = driver();
    auto form = payWaySheetOverTheForm();
    ASSERT_TRUE(form);
    auto sheet = d.find<app::PaywayView>("PaywayView");
    ASSERT_TRUE(sheet);
    // Each report still reaches the form.
    struct Reports : app::paywayViewDelegate {
        std::weak_ptr<app::paywayViewDelegate> form;
        std::vector<int> tags;
        void paywayViewFinishTag(int tag) override {
            tags.push_back(tag);
            if (auto f = form.lock()) f->paywayViewFinishTag(tag);
        }
    };
    auto reports = std::make_shared<Reports>();
    reports->form = sheet->delegate;
    sheet->delegate = reports;
    auto card = d.find("payway1001");
    ASSERT_TRUE(card);
    const Point spot = card->frameInWindow().center();

    const platform::Instant first = platform::now();
    EXPECT_FALSE(doubleClick(spot, 120ms));
    EXPECT_EQ(reports->tags, std::vector<int>{app::PaywayView::kCardTag});
    d.runFor(first + app::PayWayViewController::kSlideIn - platform::now());
    auto box = d.find("payWayBox");
    ASSERT_TRUE(box);
    EXPECT_FALSE(box->isMoving(platform::now()));
    EXPECT_TRUE(d.tap("itavoPlugeButton"));
    EXPECT_EQ(form->payWay, std::optional<std::string>("音频"));
}

// 个人充值, 支付方式: 账户支付 chosen, and a tap on the 手机号码 field a moment later, while the
// sheet still shows the choice, far from it: the field takes the tap.
TEST_F(DoubleClickTest, AFarTapWhileThePayWaySheetShowsItsChoiceReachesTheForm) {
    auto& d = driver();
    auto form = payWaySheetOverTheForm();
    ASSERT_TRUE(form);
    ASSERT_TRUE(d.tap("payway1002"));
    d.runFor(150ms);
    ASSERT_TRUE(d.find("PaywayView"));
    auto phone = form->view()->viewNamed("phone");
    ASSERT_TRUE(phone);
    // The window's finger: a field that takes a tap starts editing.
    platform::ui::TouchTracker finger(d.window());
    finger.press(phone->frameInWindow().center());
    finger.release(phone->frameInWindow().center());
    EXPECT_TRUE(std::dynamic_pointer_cast<platform::ui::TextInput>(phone)->isFirstResponder());
}

// Panels that put themselves away in their own way, double clicked on their way out: the first
// click puts the panel away, or sets it on its way, and takes the rest of its double click with
// it, so the second taps nothing beneath, and the panel's answer is given once.
TEST_F(DoubleClickTest, ADoubleClickOnAnyPanelsWayOutTapsNothingBeneath) {
    using platform::device::Contacts;
    auto& d = driver();
    struct Signed : app::HandSignActionDelegate {
        int signatures = 0;
        void handsignFinished(std::shared_ptr<const platform::ui::Image>) override { ++signatures; }
    };
    auto signedBy = std::make_shared<Signed>();
    std::shared_ptr<app::HandSignViewController> pad;
    // The withdrawal form of 500 yuan filled in and submitted: the trading-password panel.
    auto tradePasswordPanel = [&]() -> std::shared_ptr<View> {
        tab()->setSelectedIndex(2);
        settle();
        auto screen = std::dynamic_pointer_cast<app::TakeCashViewController>(
            platform::ui::Storyboard::instantiate("Main", "takecashVC"));
        if (!screen) return nullptr;
        screen->cardNumber = sim::SeedMerchant::kWithdrawalCard;
        screen->cardIdx = "1";
        tabNav(2)->pushViewController(screen, false);
        settle();
        d.type("amountTextField", "500");
        d.endEditing();
        settle();
        if (!d.tap("getCodeButton")) return nullptr;
        settle();
        d.type("passwordTextField", shelltest::kPassword);
        d.type("mobileMacTextField", sim::kSmsCode);
        d.endEditing();
        settle();
        if (!d.runUntil([&] { return d.tap("takeCashButton"); })) return nullptr;
        d.type("tradePwdField", shelltest::kPassword);
        return d.find("tradePwdPanel");
    };
    // The data top-up's contact picker over its form, with enough people that a row lies over
    // one of the form's package buttons.
    auto contactPicker = [&]() -> std::shared_ptr<View> {
        std::vector<platform::device::Person> people;
        for (int i = 0; i < 12; ++i)
            people.push_back({"联系人" + std::to_string(i), {"1370013700" + std::to_string(i % 10)}});
        Contacts::setPeople(people);
        auto screen = std::dynamic_pointer_cast<app::FlowRechargeViewController>(
            platform::ui::Storyboard::instantiate("Main", "FlowRechargeID"));
        if (!screen) return nullptr;
        screen->item = {{"image", "serve_traffic"}, {"title", "流量充值"}, {"announce", ""}, {"channelID", "0007"}};
        screen->setHidesBottomBarWhenPushed(true);
        tabNav(0)->pushViewController(screen, false);
        settle();
        if (!d.tap("PeopleBook")) return nullptr;
        settle();
        return d.top<platform::ui::PeoplePickerNavigationController>() ? d.window() : nullptr;
    };
    // The signature pad over the tab bar's view, signed.
    auto signaturePad = [&]() -> std::shared_ptr<View> {
        pad = std::make_shared<app::HandSignViewController>();
        pad->setDelegate(signedBy);
        pad->showPanelIn(tab()->view());
        settle();
        if (!d.drawStroke(pad->drawingView, {{40, 60}, {160, 120}, {300, 50}, {420, 140}})) return nullptr;
        return pad->view();
    };
    // The service home's first-run guide over its grid, come into place and turned to its last
    // page, where 进入 ends it.
    std::shared_ptr<app::ConvenientServiceViewController> home;
    auto guide = [&]() -> std::shared_ptr<View> {
        home = std::dynamic_pointer_cast<app::ConvenientServiceViewController>(tabNav(0)->viewControllers().front());
        if (!home) return nullptr;
        platform::store::UserDefaults::standard().removeObjectForKey(
            app::ConvenientServiceViewController::kIntroViewedKey);
        home->addintro();
        if (!home->intro) return nullptr;
        d.runFor(app::ConvenientServiceViewController::kIntroShowDuration);
        home->intro->scrollToPage(home->intro->pages().size() - 1);
        return home->intro;
    };
    // The settings drawer, slid open over the service home.
    auto side = [&] { return std::dynamic_pointer_cast<platform::ui::SideMenuController>(tab()->parentCtrl()); };
    auto drawer = [&]() -> std::shared_ptr<View> {
        if (!side()) return nullptr;
        side()->showLeftViewController(true);
        d.runFor(platform::ui::SideMenuController::kSlideDuration);
        settle();
        return side()->leftViewController()->view();
    };
    // The spot of the row of the open contact picker that lies over a package button of the form.
    auto rowOverAPackage = [&]() -> std::shared_ptr<View> {
        auto picker = d.top<platform::ui::PeoplePickerNavigationController>();
        auto form = tabNav(0)->topViewController();
        if (!picker || !form) return nullptr;
        for (const auto& cell : d.findAll([](const View& v) { return v.kind() == "TableViewCell"; })) {
            const Point p = cell->frameInWindow().center();
            for (int i = 1; i <= 6; ++i)
                if (auto b = form->view()->viewNamed("button" + std::to_string(i)); b && b->frameInWindow().contains(p))
                    return cell;
        }
        return nullptr;
    };
    struct Case {
        const char* what;
        std::function<std::shared_ptr<View>()> open;
        std::function<std::shared_ptr<View>()> way;  // what the click that puts the panel away lands on
        std::function<void()> answered;              // what the panel's answer did, once
    } cases[] = {
        {"the trading-password panel's 取消", tradePasswordPanel, [&] { return d.find("tradePwdCancel"); },
         [&] { EXPECT_TRUE(requests("MezraCash").empty()); }},
        {"the trading-password panel's 支付", tradePasswordPanel, [&] { return d.find("tradePwdPay"); },
         [&] { EXPECT_EQ(requests("MezraCash").size(), 1u); }},
        {"the contact picker's 取消", contactPicker, [&] { return d.find("peoplePickerCancel"); },
         [&] { EXPECT_FALSE(d.top<platform::ui::PeoplePickerNavigationController>()); }},
        {"a row of the contact picker over a package button", contactPicker, rowOverAPackage,
         [&] { EXPECT_FALSE(d.top<platform::ui::PeoplePickerNavigationController>()); }},
        {"the signature pad's 确定", signaturePad, [&] { return pad->view()->viewNamed("confirmBtn"); },
         [&] {
             EXPECT_EQ(signedBy->signatures, 1);
             EXPECT_FALSE(pad->isShow());
         }},
        // The second click on 进入 while the guide fades out, or on the account screen 个人设置
        // brings, sliding back over the drawer.
        {"the guide's 进入", guide, [&] { return d.find("lastguidebtn"); },
         [&] {
             EXPECT_TRUE(home->intro->isFinished());
             EXPECT_FALSE(home->intro->superview());
             EXPECT_EQ(tab()->selectedIndex(), 0u);
             EXPECT_EQ(tabNav(0)->viewControllers().size(), 1u);
         }},
        {"the drawer's 个人设置", drawer, [&] { return d.findByTitle("个人设置"); },
         [&] {
             EXPECT_FALSE(side()->isLeftViewShowing());
             EXPECT_EQ(tab()->selectedIndex(), 2u);
             EXPECT_EQ(tabNav(2)->viewControllers().size(), 1u);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        signedBy->signatures = 0;
        for (const auto& vc : tab()->viewControllers())
            if (auto nav = std::dynamic_pointer_cast<platform::ui::NavigationController>(vc))
                nav->popToRootViewController(false);
        tab()->setSelectedIndex(0);
        settle();
        ASSERT_TRUE(c.open());
        auto way = c.way();
        ASSERT_TRUE(way);
        const Point spot = way->frameInWindow().center();
        // What lies beneath the panel there, once it is gone, counts its taps.
        std::shared_ptr<int> beneath;
        auto lookBeneath = [&] {
            EXPECT_TRUE(d.window()->spentClicks().until()) << "the click took nothing of its double click with it";
            auto under = platform::ui::hitTest(*d.window(), spot);
            for (auto v = under; v && !beneath; v = v->superview())
                if (std::dynamic_pointer_cast<platform::ui::Control>(v)) beneath = countTaps(v);
        };
        EXPECT_FALSE(doubleClick(spot, 120ms, lookBeneath));
        afterwards();
        if (beneath) EXPECT_EQ(*beneath, 0);
        c.answered();
        d.runFor(platform::ui::doubleClickSettings().interval);
    }
}

}  // namespace
}  // namespace checkouttest
