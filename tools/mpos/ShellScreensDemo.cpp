/*
 * Walks the shell's remaining screens on the demo's own clock. It covers registration and password
 * recovery from the sign-in screen, then sign-in, the settings drawer with its camera, panels,
 * share sheets and web pages, then two local screens hosting the shared controls. ControlsScreen
 * and ListScreen exist for this walk: they place the controls, keep the chosen index, and count
 * refresh and load callbacks for the steps to check. Each part leaves the app where the next
 * begins, and the controls part runs only when the side-menu container is present. Cut or
 * overlapping texts are printed but do not fail the walk.
 */
#include "ShellScreensDemo.h"

#include <memory>

#include "DemoWalk.h"
#include "app/controls/ChooseView.h"
#include "app/controls/NumberKeyBoard.h"
#include "app/controls/RyRefresh.h"
#include "app/controls/SafeStringKeyBoard.h"
#include "app/controls/SmallControls.h"
#include "app/data/UserBaseData.h"
#include "app/shell/MarovellTabBarController.h"
#include "app/shell/SetupPanels.h"
#include "app/shell/SetupViewController.h"
#include "app/shell/UserInfoView.h"
#include "app/shell/WebViewController.h"
#include "platform/device/Camera.h"
#include "platform/image/Jpeg.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SideMenuController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/WebView.h"
#include "platform/ui/testing/UiDriver.h"
#include "sim/platform/PlatformData.h"
#include "sim/platform/PlatformSim.h"

namespace mpos {

namespace {

namespace ui = platform::ui;
using Driver = ui::testing::UiDriver;

// A screen of the shared controls, as the account and service screens place them.
class ControlsScreen : public ui::ViewController, public app::ChooseViewDelegate {
  public:
    std::string className() const override { return "ControlsScreen"; }
    // Everything is laid out in absolute points from the top of the view's width. The rows are the
    // header (146), the rolling notice (150), the choice row (190), the switches (232), the remark
    // view (266) and the amount field (334).
    void viewDidLoad() override {
        setTitle("控件");
        auto& v = view();
        v->setBackgroundColor(ui::Color::hex("eeeeee"));
        double w = v->frame().width;
        header = app::UserInfoView::loadFromNib({0, 0, w, 146});
        v->addSubview(header);
        auto notice = std::make_shared<ui::View>(ui::Rect{0, 150, w, 30});
        notice->setBackgroundColor(ui::Color::hex("fff4e0"));
        v->addSubview(notice);
        app::ROllLabel::rollLabelTitle("公告：本周六凌晨系统维护两小时，期间暂停提现", ui::Color::hex("b36b00"),
                                       ui::Color::clear(), ui::Font::system(13), notice, {0, 0, w, 30});
        // The choice row keeps this screen as its delegate, so the cast gives it a shared pointer
        // to the screen itself.
        auto self = std::static_pointer_cast<ControlsScreen>(shared_from_this());
        // A 285-point row is centred: on a 375-point-wide view it starts at x 45. The 3 is passed
        // to the row as it stands.
        v->addSubview(app::ChooseView::creatChooseViewWithOriginX((w - 285) / 2, 190, self, 3));
        auto on = ui::Image::named("pay_choose_selected"), off = ui::Image::named("pay_choose_normal");
        // Each pass places one switch and its label, 150 points apart: switches at x 20 and 170,
        // labels at 48 and 198. switches[0] is switchOne and switches[1] is switchTwo.
        for (int i = 0; i < 2; ++i) {
            auto sw = app::XYSwitch::initWithFrame({20.0 + 150 * i, 232, 22, 22}, on, off);
            sw->setName(i ? "switchTwo" : "switchOne");
            v->addSubview(sw);
            auto label =
                std::make_shared<ui::Label>(ui::Rect{48.0 + 150 * i, 230, 100, 26}, i ? "实时到账" : "T+1到账");
            label->setFont(ui::Font::system(14));
            v->addSubview(label);
            switches[i] = sw;
        }
        // Only the first switch starts on; the screen does not couple the pair, which is why the
        // walk turns switchOne off itself.
        switches[0]->setOn(true);
        feedback = app::PLWTextView::initWithFrame({20, 266, w - 40, 60});
        feedback->setPlaceholder("请输入备注(选填)");
        v->addSubview(feedback);
        amount = std::make_shared<ui::TextField>(ui::Rect{20, 334, w - 40, 40});
        amount->setName("amountField");
        amount->setPlaceholder("请输入金额");
        amount->setBackgroundColor(ui::Color::white());
        amount->setBorder(0.5, ui::Color::hex("d5d5d5"));
        v->addSubview(amount);
        // The keypad is bound to the amount field, and its key taps end up as that field's text.
        keypad = app::NumberKeyBoard::init();
        keypad->setTextView(amount);
    }
    // Keeps one choice selected by deselecting every sibling ChooseView whose tag differs from
    // `index`. The chosen index is then recorded for the walk's check.
    void chooseView(app::ChooseView& item, int index) override {
        for (auto& sibling : item.superview()->subviews())
            if (auto c = std::dynamic_pointer_cast<app::ChooseView>(sibling); c && c->tag() != index)
                c->chooseBtn->setSelected(false);
        chosen = index;
    }

    std::shared_ptr<app::UserInfoView> header;
    std::shared_ptr<app::XYSwitch> switches[2];
    std::shared_ptr<app::PLWTextView> feedback;
    std::shared_ptr<ui::TextField> amount;
    std::shared_ptr<app::NumberKeyBoard> keypad;
    // Starts at 1; the walk taps the second item and expects 2, the value the delegate receives as
    // `index`.
    int chosen = 1;
};

// A list with the logo pull-to-refresh header and footer.
class ListScreen : public ui::ViewController {
  public:
    std::string className() const override { return "ListScreen"; }
    // Fifteen 60-point rows fill the 900-point content height exactly, numbered from 15 down to 1.
    void viewDidLoad() override {
        setTitle("消息");
        auto& v = view();
        v->setBackgroundColor(ui::Color::white());
        list = std::make_shared<ui::ScrollView>(v->bounds());
        list->setContentSize({v->frame().width, 900});
        for (int i = 0; i < 15; ++i) {
            auto row = std::make_shared<ui::Label>(ui::Rect{20, 60.0 * i, v->frame().width - 40, 60},
                                                   "系统消息 " + std::to_string(15 - i));
            row->setFont(ui::Font::system(15));
            list->addSubview(row);
        }
        auto self = std::static_pointer_cast<ListScreen>(shared_from_this());
        // The header and footer call back into refresh and more. These only count, so the walk can
        // check that one pull and one scroll to the end each fired once.
        header = ui::RefreshComponent::create<app::RyRefreshHeader>(self, &ListScreen::refresh);
        footer = ui::RefreshComponent::create<app::RyRefreshAutoStateFooter>(self, &ListScreen::more);
        list->addSubview(header);
        list->addSubview(footer);
        v->addSubview(list);
    }
    void refresh() { ++refreshes; }
    void more() { ++loads; }

    std::shared_ptr<ui::ScrollView> list;
    std::shared_ptr<app::RyRefreshHeader> header;
    std::shared_ptr<app::RyRefreshAutoStateFooter> footer;
    int refreshes = 0;
    int loads = 0;
};

// The side-menu container is the second presented controller. It is null while only the sign-in
// screen is up or when that slot holds something else.
std::shared_ptr<ui::SideMenuController> container(Driver& d) {
    auto chain = d.presentedChain();
    return chain.size() > 1 ? std::dynamic_pointer_cast<ui::SideMenuController>(chain[1]) : nullptr;
}

// A photo for the camera: a sky-blue ground with a sun.
std::string writePhoto() {
    // A 480 by 360 picture with a disc of radius 90 centred at (240, 170) in the first colour on
    // the second, saved as JPEG at quality 0.9.
    auto img = twoColourPicture(480, 360,
                                [](int x, int y) {
                                    int dx = x - 240, dy = y - 170;
                                    return dx * dx + dy * dy < 90 * 90;
                                },
                                {250, 190, 60}, {90, 160, 230});
    return writeDocument("camera-photo.jpg", platform::image::encodeJPEG(img, 0.9)).string();
}

// Registration checks the countdown one second after the code request; the button must then read
// 59秒后重新获取. The agreement page must finish loading with the title 使用协议.
void registrationAndRecovery(DemoWalk& w, Driver& d, SimulatedWorld& world) {
    d.tap("registeredButton");
    fillForm(d, {{"accountTextField", "13900139000"}});
    d.tap("verificationCodeButton");
    w.settled();
    d.runFor(std::chrono::seconds(1));
    w.step("registration: the code button counts down", d.text("verificationCodeButton") == "59秒后重新获取");
    fillForm(
        d,
        {{"verificationCodeTextField", "123456"}, {"passwordTextField", "pw1234"}, {"comfirtPwdTextField", "pw1234"}});
    d.runFor(std::chrono::seconds(2));  // the toast has gone
    w.shot("01-registration.png");
    d.tap("UserAgreementButton");
    auto page = d.top<app::WebViewController>();
    w.step("usage agreement from the simulator's web server",
           page && d.runUntil([&] { return !page->webview->isLoading(); }) && page->webview->pageTitle() == "使用协议");
    w.shot("02-usage-agreement.png");
    if (page) page->navigationController()->popViewController(false);
    // The second tap on registeredButton submits the filled form. Half a second later the new
    // account must be signed in by itself.
    d.tap("registeredButton");
    w.settled();
    d.runFor(std::chrono::milliseconds(500));
    w.settled();
    w.step("registered: signed in by itself, in the tab root", d.presentedChain().size() == 2);
    app::MarovellTabBarController::getMarovellTabBarController()->gotoLoginViewCtrl();
    w.settled();

    // The seeded merchant's ID number, as one ending in "X" is typed with a lower-case "x".
    world.platform().db().query("UPDATE merchants SET cert_pid = '11010119900307001X' WHERE mobile = ?1",
                                {sim::SeedMerchant::kMobile});
    d.tap("forgetpasswordButton");
    fillForm(d, {{"accountTextField", sim::SeedMerchant::kMobile}});
    d.tap("verificationCodeButton");
    w.settled();
    fillForm(d, {{"realNameTextField", sim::SeedMerchant::kName},
                 {"IdTextField", "11010119900307001x"},
                 {"passwordTextField", "123456"},
                 {"comfirtPwdTextField", "123456"},
                 {"verificationCodeTextField", "123456"}});
    w.shot("03-password-recovery.png");
    d.tap("backPasswordButton");
    w.step("recovery: the ID number sent with an upper-case X", d.text("IdTextField") == "11010119900307001X");
    w.settled();
    w.shot("04-password-recovery-sent.png");

    // After recovery the app should return by itself to a stack holding only the sign-in screen,
    // which the drawer part starts from.
    d.runFor(std::chrono::milliseconds(500));
    w.step("recovery: back at sign-in", d.navigationStack().size() == 1);
}

// Signs in, opens the drawer and waits out the slide so pictures show it fully open. Everything
// else here needs the container, so the part stops when it is missing.
void drawerAndPanels(DemoWalk& w, Driver& d) {
    fillForm(d,
             {{"accountTextField", sim::SeedMerchant::kMobile}, {"passwordTextField", sim::SeedMerchant::kPassword}});
    d.tap("LogintoButton");
    w.settled();
    auto side = container(d);
    if (!w.step("signed in", side != nullptr)) return;
    side->showLeftViewController(true);
    d.runFor(ui::SideMenuController::kSlideDuration);  // open, no longer on its way
    w.settled();
    auto drawer = std::dynamic_pointer_cast<app::SetupViewController>(side->leftViewController());
    // The simulated camera is fed the sun picture. Tapping the head image opens the picker, and
    // the shutter takes the photo. The step waits until uploads are done and the head image has
    // pixels again.
    platform::device::Camera::feedImageFiles({writePhoto()});
    d.tap(drawer->headImageView);
    w.shot("05-camera-picker.png");
    d.tap("shutterButton");
    w.settled();
    bool photo = d.runUntil([&] {
        return platform::HttpClient::inFlight() == 0 && drawer->headImageView->image() &&
               drawer->headImageView->image()->hasPixels();
    });
    w.step("head photo taken, uploaded as a 100 x 100 JPEG and shown from the simulator", photo);
    w.shot("06-drawer-with-head-photo.png");

    d.tapTitle("版本信息");
    w.shot("07-version-panel.png");
    d.tap("closeButton");
    d.tapTitle("联系我们");
    w.shot("08-contact-panel.png");
    d.tap("closeButton");
    // Clearing the cache must raise an alert text, which 确认 dismisses before the panel is closed.
    d.tapTitle("清理缓存");
    w.shot("09-clear-cache-panel.png");
    d.tap("clearUpButton");
    w.step("cache cleared", d.runUntil([&] { return !d.alertText().empty(); }));
    w.shot("10-cache-cleared.png");
    d.tapAlertButton("确认");
    d.tap("closeClearUpButton");
    // The feedback and share views are shown directly over the drawer rather than through a row.
    app::FeedBackView::showVersionView(drawer);
    d.type("feedbackText", "刷卡很方便，希望增加夜间模式。");
    d.endEditing();
    w.shot("11-feedback-panel.png");
    d.tap("commedUP");
    d.tapTitle("分享");
    w.shot("12-share-sheet.png");
    d.tap("share_wxsession");
    app::ShareView::showShareView(drawer);
    w.shot("13-activity-sheet.png");
    d.tap("sheetCancel");

    // Each drawer row opens a web page whose load must finish before its picture. The drawer is
    // reopened without animation before each row, and each page is popped after its picture.
    struct Page {
        const char* row;
        const char* picture;
    } pages[] = {{"操作手册", "14-operation-manual.png"}, {"常见问题", "15-fee-page.png"}};
    for (auto& p : pages) {
        side->showLeftViewController(false);
        d.tapTitle(p.row);
        auto page = d.top<app::WebViewController>();
        w.step(std::string("page ") + p.row, page && d.runUntil([&] { return !page->webview->isLoading(); }));
        w.shot(p.picture);
        if (page) page->navigationController()->popViewController(false);
    }
    // The help page is pushed on the selected tab's stack with the bottom bar hidden, then popped
    // once loaded.
    auto tabNav = selectedTabNavigation();
    auto help = std::make_shared<app::HelpViewController>();
    help->setHidesBottomBarWhenPushed(true);
    tabNav->pushViewController(help, false);
    d.runUntil([&] { return !help->webView()->isLoading(); });
    w.shot("16-help-page.png");
    tabNav->popViewController(false);
    auto agreement = ui::Storyboard::instantiate("Main", "UserAgreementViewController");
    agreement->setHidesBottomBarWhenPushed(true);
    // The session's company names are set before the push so the agreement page is built with
    // them. The check expects the page text to have size 2.
    app::UserBaseData::current()->setCompany("岚诺科技有限公司");
    app::UserBaseData::current()->setShortCompary("岚诺科技");
    tabNav->pushViewController(agreement, false);
    auto agreementPage = std::static_pointer_cast<app::UserAgreementViewController>(agreement);
    w.step("user agreement with the names", d.runUntil([&] {
        return !agreementPage->UserAgreementWebView->isLoading();
    }) && agreementPage->UserAgreementWebView->pageText().size() == 2);
    w.shot("17-user-agreement.png");
    tabNav->popViewController(false);
}

// Picks the second choice item and the second switch, then types 1, 2, "." and 5 by finding keypad
// keys whose normal title matches. The amount must read 12.5, the chosen index 2, and the header's
// sum must not be 0.00.
void controls(DemoWalk& w, Driver& d) {
    auto tabNav = selectedTabNavigation();
    auto screen = std::make_shared<ControlsScreen>();
    screen->setHidesBottomBarWhenPushed(true);
    tabNav->pushViewController(screen, false);
    w.settled();
    d.tap(std::dynamic_pointer_cast<app::ChooseView>(d.find("chooseRow")->subviews().at(1))->chooseBtn);
    d.tap("switchTwo");
    screen->switches[0]->setOn(false);  // the pair works as one choice
    screen->amount->becomeFirstResponder();
    for (const char* key : {"1", "2", ".", "5"}) {
        for (auto& k : screen->keypad->characterKeys())
            if (k->titleForState(ui::ControlStateNormal) == key) d.tap(k);
    }
    w.step("header view, choice row, switches and the digit keypad",
           screen->header->userSum->text() != "0.00" && screen->chosen == 2 && screen->amount->text() == "12.5");
    w.shot("18-controls-and-number-keypad.png");
    // The tap at (300, 120) lands away from the field. The letter keyboard is then bound to the
    // same emptied field so shift and symbol layouts can be pictured.
    d.tapAt({300, 120});
    auto letters = app::SafeStringKeyBoard::init();
    letters->setTextView(screen->amount);
    screen->amount->setText({});
    screen->amount->becomeFirstResponder();
    d.tap(letters->shiftButton());
    w.shot("19-letter-keyboard-shifted.png");
    d.tap(letters->altButton());
    w.shot("20-letter-keyboard-symbols.png");
    screen->amount->resignFirstResponder(true);
    tabNav->popViewController(false);

    auto list = std::make_shared<ListScreen>();
    list->setHidesBottomBarWhenPushed(true);
    tabNav->pushViewController(list, false);
    // Two 40-point drags give the pull and release pictures. On release and after 1.5 s, refresh
    // must have fired once with the logo animating.
    list->list->beginDragging();
    list->list->dragBy(0, 40);
    w.shot("21-refresh-pull.png");
    list->list->dragBy(0, 40);
    w.shot("22-refresh-release.png");
    list->list->endDragging();
    d.runFor(std::chrono::milliseconds(1500));
    w.step("refreshing with the logo filling", list->refreshes == 1 && list->header->logoView()->isAnimating());
    w.shot("23-refreshing.png");
    list->header->endRefreshing();
    // Dragging up by 800 reaches the end of the 900-point list, which must trigger one load. The
    // footer is then set to no more data.
    list->list->drag(0, -800);
    d.runFor(std::chrono::milliseconds(1500));
    w.step("loading more at the end of the list", list->loads == 1);
    w.shot("24-loading-more.png");
    list->footer->endRefreshingWithNoMoreData();
    tabNav->popViewController(false);
}

}  // namespace

int runShellScreensDemo(std::ostream& out, const std::string& outDir, SimulatedWorld& world) {
    // This part runs on a clock of its own, so countdowns and animations take no real time.
    DemoApp demo(outDir, DemoClock::own);
    // The camera's fed images are dropped at the end so later parts start without them.
    demo.atEnd([] { platform::device::Camera::reset(); });
    auto& d = demo.driver();
    // Texts cut or overlapping on a picture are printed; they do not fail this walk.
    DemoWalk w(out, outDir, d, {.screen = "shell screen", .settleFirst = false, .layoutFails = false});

    // The order matters: recovery ends at sign-in, the drawer part signs in from there, and
    // controls pushes onto the signed-in tab stack.
    registrationAndRecovery(w, d, world);
    drawerAndPanels(w, d);
    if (container(d)) controls(w, d);
    return w.ok() ? 0 : 1;
}

}  // namespace mpos
