// Controllers: lifecycle, navigation, tabs, side menu, presentation, storyboards and segues.
#include <gtest/gtest.h>

#include "platform/ui/AlertController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/SideMenuController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TouchInput.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTestScope.h"

namespace platform::ui {
namespace {

using testing::UiTestScope;

std::vector<std::string> g_log;

class Screen : public ViewController {
  public:
    explicit Screen(std::string n) : n_(std::move(n)) { setTitle(n_); }
    std::string className() const override { return "Screen:" + n_; }
    void viewDidLoad() override { g_log.push_back(n_ + ".load"); }
    void viewWillAppear(bool) override { g_log.push_back(n_ + ".willAppear"); }
    void viewDidAppear(bool) override { g_log.push_back(n_ + ".didAppear"); }
    void viewWillDisappear(bool) override { g_log.push_back(n_ + ".willDisappear"); }
    void viewDidDisappear(bool) override { g_log.push_back(n_ + ".didDisappear"); }

    bool allowSegue = true;
    std::string prepared;
    bool shouldPerformSegueWithIdentifier(const std::string&, View*) override { return allowSegue; }
    void prepareForSegue(Segue& s, View*) override { prepared = s.identifier + "->" + s.destination->title(); }

  private:
    std::string n_;
};

std::vector<std::string> take() { return std::exchange(g_log, {}); }

TEST(Controllers, NavigationPushPopRunsTheLifecycleInOrder) {
    UiTestScope ui;
    take();  // what an earlier test left in the log
    auto a = std::make_shared<Screen>("A");
    auto nav = std::make_shared<NavigationController>(a);
    ui.window()->setRootViewController(nav);
    EXPECT_EQ(take(), (std::vector<std::string>{"A.load", "A.willAppear", "A.didAppear"}));

    auto b = std::make_shared<Screen>("B");
    nav->pushViewController(b, true);
    EXPECT_EQ(take(),
              (std::vector<std::string>{"B.load", "A.willDisappear", "A.didDisappear", "B.willAppear", "B.didAppear"}));
    EXPECT_EQ(ui.driver().navigationStack().size(), 2u);
    EXPECT_EQ(ui.driver().text("navigationTitle"), "B");
    EXPECT_TRUE(ui.driver().tap("backButton"));
    EXPECT_EQ(take(), (std::vector<std::string>{"B.willDisappear", "B.didDisappear", "A.willAppear", "A.didAppear"}));
    EXPECT_EQ(nav->popViewController(true), nullptr);  // never the root
    nav->setNavigationBarHidden(true);
    EXPECT_FALSE(ui.driver().isShown("navigationBar"));
    EXPECT_EQ(a->view()->frame().y, 0);
}

struct TabSpy : TabBarControllerDelegate {
    bool allow = true;
    std::vector<std::string> seen;
    bool tabBarControllerShouldSelect(TabBarController&, ViewController& vc) override {
        seen.push_back("should " + vc.title());
        return allow;
    }
    void tabBarControllerDidSelect(TabBarController&, ViewController& vc) override {
        seen.push_back("did " + vc.title());
    }
};

TEST(Controllers, TabDelegateHearsOnlyPicksByThePerson) {
    UiTestScope ui;
    auto tabs = std::make_shared<TabBarController>();
    auto spy = std::make_shared<TabSpy>();
    tabs->setDelegate(spy);
    tabs->setViewControllers(
        {std::make_shared<Screen>("S"), std::make_shared<Screen>("M"), std::make_shared<Screen>("U")});
    ui.window()->setRootViewController(tabs);
    take();
    tabs->setSelectedIndex(2);
    EXPECT_TRUE(spy->seen.empty());
    EXPECT_EQ(take(),
              (std::vector<std::string>{"U.load", "S.willDisappear", "S.didDisappear", "U.willAppear", "U.didAppear"}));
    EXPECT_TRUE(ui.driver().tapTitle("M"));
    EXPECT_EQ(spy->seen, (std::vector<std::string>{"should M", "did M"}));
    EXPECT_EQ(tabs->selectedIndex(), 1u);
    spy->allow = false;
    EXPECT_FALSE(tabs->userSelect(0));
    EXPECT_EQ(tabs->selectedIndex(), 1u);
}

TEST(Controllers, PresentationCoversAndDismissalUncoversTheChain) {
    UiTestScope ui;
    auto login = std::make_shared<Screen>("L");
    auto nav = std::make_shared<NavigationController>(login);
    ui.window()->setRootViewController(nav);
    auto root = std::make_shared<Screen>("R");
    auto side = std::make_shared<SideMenuController>(root, std::make_shared<Screen>("D"));
    take();
    EXPECT_TRUE(login->presentViewController(side, true));  // presented by the outer container
    EXPECT_EQ(side->presentingViewController(), nav);
    EXPECT_EQ(take(),
              (std::vector<std::string>{"R.load", "L.willDisappear", "L.didDisappear", "R.willAppear", "R.didAppear"}));
    EXPECT_EQ(ui.driver().topViewController(), root);
    EXPECT_FALSE(nav->presentViewController(std::make_shared<Screen>("X"), false));  // already presenting

    auto under = std::make_shared<Button>(Rect{10, 300, 100, 40}, "under");
    root->view()->addSubview(under);
    EXPECT_TRUE(ui.driver().isShown("navigationBar") == false);  // the login screen is covered
    auto alert = AlertController::create("t", "m");
    bool handled = false;
    alert->addAction({"OK", AlertActionStyle::Default, [&](const AlertAction&) { handled = true; }});
    EXPECT_TRUE(root->presentViewController(alert, true));  // from inside the container
    EXPECT_TRUE(root->isAppeared());                        // an alert covers nothing
    EXPECT_EQ(ui.driver().alertText(), "t\nm");
    EXPECT_TRUE(ui.driver().findByTitle("under"));  // seen through the dimmed overlay,
    EXPECT_FALSE(ui.driver().tapTitle("under"));    // but nothing beneath an alert takes taps
    // Dismissing from the container's root ends what the container presents: the alert.
    root->dismissViewController(true);
    EXPECT_EQ(nav->presentedViewController(), side);
    EXPECT_TRUE(root->presentViewController(alert, true));
    // Dismissing from the login navigation takes the container and the alert along.
    nav->dismissViewController(true);
    EXPECT_FALSE(handled);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    EXPECT_TRUE(login->isAppeared());
    EXPECT_FALSE(root->isAppeared());
    EXPECT_EQ(ui.driver().alert(), nullptr);

    side->showLeftViewController(false);
    EXPECT_EQ(side->contentViewController()->title(), "D");
}

TEST(Controllers, AlertActionsDismissThenRunTheirHandler) {
    UiTestScope ui;
    auto screen = std::make_shared<Screen>("S");
    ui.window()->setRootViewController(screen);
    auto alert = AlertController::create("温馨提示", "你好", AlertStyle::Alert);
    std::vector<std::string> ran;
    alert->addAction({"取消", AlertActionStyle::Cancel, [&](const AlertAction& a) { ran.push_back(a.title); }});
    alert->addAction({"去设置", AlertActionStyle::Default, [&](const AlertAction& a) {
                          ran.push_back(a.title + (screen->presentedViewController() ? " covered" : " gone"));
                      }});
    screen->presentViewController(alert, true);
    EXPECT_TRUE(ui.driver().tapAlertButton("去设置"));
    EXPECT_EQ(ran, std::vector<std::string>{"去设置 gone"});

    struct Spy : AlertViewDelegate {
        std::vector<int> clicked;
        void alertViewClickedButtonAtIndex(AlertView&, int i) override { clicked.push_back(i); }
    };
    auto spy = std::make_shared<Spy>();
    auto legacy = std::make_shared<AlertView>("", "NoInternetconnection", spy, "OK", std::vector<std::string>{"Retry"});
    legacy->show();
    EXPECT_EQ(ui.driver().alertText(), "\nNoInternetconnection");
    EXPECT_EQ(legacy->firstOtherButtonIndex(), 1);
    EXPECT_TRUE(ui.driver().tapAlertButton("Retry"));
    EXPECT_EQ(spy->clicked, std::vector<int>{1});
    EXPECT_EQ(ui.driver().alertView(), nullptr);
}

// An alert that asks for text takes the typing from the screen beneath as it shows and gives
// it up as it goes, so the person types into it without clicking it first.
TEST(Controllers, AlertTextFieldTakesTheTypingWhileShown) {
    UiTestScope ui;
    auto screen = std::make_shared<Screen>("S");
    ui.window()->setRootViewController(screen);
    auto amount = std::make_shared<TextField>(Rect{10, 100, 200, 40});
    screen->view()->addSubview(amount);
    ASSERT_TRUE(amount->becomeFirstResponder());

    auto alert = AlertController::create("欢迎使用", "请绑定您的蓝牙刷卡器");
    alert->addTextField();
    std::string typed;
    alert->addAction(
        {"绑定", AlertActionStyle::Default, [&](const AlertAction&) { typed = alert->textFields().front()->text(); }});
    screen->presentViewController(alert, true);
    auto field = alert->textFields().front();
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_FALSE(amount->isFirstResponder());
    EXPECT_EQ(ui.window()->firstResponder(), field);
    EXPECT_TRUE(field->insertText("RW00001234"));
    EXPECT_TRUE(ui.driver().tapAlertButton("绑定"));
    EXPECT_EQ(typed, "RW00001234");
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(ui.window()->firstResponder(), nullptr);

    // An alert without text fields leaves the typing where it was.
    ASSERT_TRUE(amount->becomeFirstResponder());
    auto plain = AlertController::create("", "删除成功");
    plain->addAction({"确定", AlertActionStyle::Default, {}});
    screen->presentViewController(plain, true);
    EXPECT_TRUE(amount->isFirstResponder());
}

TEST(Controllers, StoryboardScenesAndSeguesGuardedByShouldPerform) {
    UiTestScope ui;
    Storyboard::reset();
    Storyboard::registerScene("Main", "Next", [] { return std::make_shared<Screen>("N"); });
    auto home = std::make_shared<Screen>("H");
    auto nav = std::make_shared<NavigationController>(home);
    ui.window()->setRootViewController(nav);
    auto button = std::make_shared<Button>(Rect{20, 100, 100, 40}, "go");
    home->view()->addSubview(button);
    home->registerSegue("GoSegue", SegueKind::Push, [] { return Storyboard::instantiate("Main", "Next"); });
    home->connectSegue(button, "GoSegue");

    home->allowSegue = false;
    EXPECT_TRUE(ui.driver().tapTitle("go"));
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    home->allowSegue = true;
    EXPECT_TRUE(ui.driver().tapTitle("go"));
    EXPECT_EQ(home->prepared, "GoSegue->N");
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_EQ(nav->topViewController()->storyboardIdentifier(), "Next");

    EXPECT_EQ(Storyboard::instantiate("Main", "Missing"), nullptr);
    EXPECT_EQ(Storyboard::misses(), std::vector<std::string>{"Main/Missing"});
    EXPECT_FALSE(home->performSegueWithIdentifier("Unknown", nullptr));
    Storyboard::reset();
}

TEST(Controllers, BackButtonShowsThePreviousTitleUnlessTheAppearanceMovesItAway) {
    UiTestScope ui;
    auto nav = std::make_shared<NavigationController>(std::make_shared<Screen>("Orders"));
    ui.window()->setRootViewController(nav);
    nav->pushViewController(std::make_shared<Screen>("Detail"), false);
    nav->view()->layoutIfNeeded();
    EXPECT_EQ(ui.driver().text("backButton"), "\u2039 Orders");
    Application::shared().setBackButtonTitlePositionAdjustment({-2147483648.0, -2147483648.0});
    nav->pushViewController(std::make_shared<Screen>("More"), false);
    nav->view()->layoutIfNeeded();
    EXPECT_EQ(ui.driver().text("backButton"), "\u2039");
}

TEST(Controllers, KeyboardAvoidanceLiftsTheScreenOnlyWhileACoveredFieldEdits) {
    UiTestScope ui;
    auto screen = std::make_shared<Screen>("Form");
    ui.window()->setRootViewController(screen);
    double h = ui.window()->bounds().height;
    auto low = std::make_shared<TextField>(Rect{20, h - 100, 200, 40});
    auto high = std::make_shared<TextField>(Rect{20, 100, 200, 40});
    screen->view()->addSubview(low);
    screen->view()->addSubview(high);

    // Off (the default): nothing moves.
    ASSERT_TRUE(low->becomeFirstResponder());
    EXPECT_EQ(screen->view()->frame().y, 0);
    low->resignFirstResponder();

    Application::shared().setKeyboardAvoidanceEnabled(true);
    ASSERT_TRUE(low->becomeFirstResponder());
    double lift = (h - 100 + 40 + Window::kKeyboardGap) - (h - Window::kKeyboardHeight);
    EXPECT_EQ(ui.window()->keyboardLift(), lift);
    EXPECT_EQ(screen->view()->frame().y, -lift);
    EXPECT_EQ(low->frameInWindow().maxY() + Window::kKeyboardGap, h - Window::kKeyboardHeight);
    ui.window()->layoutIfNeeded();
    EXPECT_EQ(screen->view()->frame().y, -lift);
    // A field above the keyboard puts the screen back; so does the end of editing.
    ASSERT_TRUE(high->becomeFirstResponder());
    EXPECT_EQ(screen->view()->frame().y, 0);
    ASSERT_TRUE(low->becomeFirstResponder());
    ui.driver().endEditing();
    EXPECT_EQ(screen->view()->frame().y, 0);
    EXPECT_EQ(ui.window()->keyboardLift(), 0);
}

// The stack shares one bar, yet a screen back on top finds the bar as it left it: a screen that
// restyles the bar when it loads restyles neither the screens beneath it nor those after it.
// A press and its lift may come in two turns with a layout of the bar between (a HUD going, a
// reply): the lift still finds the button pressed, the bar's own and the back button.
TEST(Controllers, ABarButtonPressedBeforeTheBarsLayoutTakesTheLift) {
    UiTestScope ui;
    auto nav = std::make_shared<NavigationController>(std::make_shared<Screen>("R"));
    ui.window()->setRootViewController(nav);
    auto top = std::make_shared<Screen>("F");
    int done = 0;
    auto item = std::make_shared<BarButtonItem>();
    item->title = "完成";
    item->action = [&done] { ++done; };
    top->navigationItem().rightBarButtonItem = item;
    nav->pushViewController(top, false);
    const auto& bar = nav->navigationBar();
    bar->layoutSubviews();
    TouchTracker touches(ui.window());
    auto tap = [&](const char* name) {
        auto button = bar->viewNamed(name);
        ASSERT_TRUE(button);
        Rect r = button->frameInWindow();
        Point centre{r.x + r.width / 2, r.y + r.height / 2};
        touches.press(centre);
        bar->layoutSubviews();
        touches.release(centre);
    };
    tap("rightBarButton");
    EXPECT_EQ(done, 1);
    tap("backButton");
    EXPECT_EQ(nav->topViewController()->className(), "Screen:R");

    // The same for a tab.
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({std::make_shared<Screen>("A"), std::make_shared<Screen>("B")});
    ui.window()->setRootViewController(tabs);
    tabs->tabBar()->layoutSubviews();
    auto tab = tabs->tabBar()->viewNamed("tab1");
    ASSERT_TRUE(tab);
    Rect r = tab->frameInWindow();
    Point centre{r.x + r.width / 2, r.y + r.height / 2};
    touches.press(centre);
    tabs->tabBar()->layoutSubviews();
    touches.release(centre);
    EXPECT_EQ(tabs->selectedIndex(), 1u);
}

TEST(Controllers, NavigationScreenBackOnTopFindsTheBarAsItLeftIt) {
    class Restyling : public ViewController {
      public:
        void viewDidLoad() override {
            navigationController()->navigationBar()->setBarTintColor(Color::hex("3B3839"));
            navigationController()->navigationBar()->setTitleTextAttributes(Color::white(), Font::boldSystem(18));
        }
    };
    UiTestScope ui;
    auto nav = std::make_shared<NavigationController>(std::make_shared<Screen>("R"));
    ui.window()->setRootViewController(nav);
    const auto& bar = nav->navigationBar();
    const Color plain = bar->barTintColor();
    const Color dark = Color::hex("3B3839");
    auto form = std::make_shared<Screen>("F");
    nav->pushViewController(form, false);
    nav->pushViewController(std::make_shared<Restyling>(), false);
    EXPECT_EQ(bar->barTintColor(), dark);
    nav->popViewController(false);
    EXPECT_EQ(bar->barTintColor(), plain);
    EXPECT_EQ(bar->titleFont().size, Font::boldSystem(17).size);
    nav->pushViewController(std::make_shared<Restyling>(), false);
    nav->popToRootViewController(false);
    EXPECT_EQ(bar->barTintColor(), plain);
    nav->pushViewController(std::make_shared<Screen>("F2"), false);
    EXPECT_EQ(bar->barTintColor(), plain);
    // A screen that restyled the bar itself keeps its own look when it is back on top.
    auto restyled = std::make_shared<Restyling>();
    nav->pushViewController(restyled, false);
    nav->pushViewController(std::make_shared<Screen>("G"), false);
    bar->setBarTintColor(Color::hex("ff0000"));
    nav->popViewController(false);
    EXPECT_EQ(bar->barTintColor(), dark);
}

// While the drawer is open, the strip of the root still in sight takes no touch of its own: a
// tap on it (on one of the root's buttons too) closes the drawer without reaching the root, as
// does a drag back towards the drawer; a drag away from it leaves the drawer open.
TEST(Controllers, SideMenuOpenDrawerClosesByATouchBesideIt) {
    UiTestScope ui;
    auto root = std::make_shared<Screen>("R");
    auto side = std::make_shared<SideMenuController>(root, std::make_shared<Screen>("D"));
    ui.window()->setRootViewController(side);
    const Rect b = side->view()->bounds();
    int pressed = 0;
    auto button = std::make_shared<Button>(Rect{0, 100, b.width, 100}, "under");
    button->addAction(ControlEvent::TouchUpInside, [&](Control&) { ++pressed; });
    root->view()->addSubview(button);
    const double strip = b.width * SideMenuController::kDrawerShare + 20;
    auto& d = ui.driver();

    const struct {
        const char* how;
        std::vector<Point> path;  // down, moves, up
        bool closes;
    } cases[] = {
        {"tap on the root's button", {{strip, 150}}, true},
        {"tap on the bare strip", {{strip, 400}}, true},
        {"drag back towards the drawer", {{strip + 40, 400}, {strip + 10, 402}, {strip - 30, 405}}, true},
        {"drag away from the drawer", {{strip, 400}, {strip + 40, 400}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        side->showLeftViewController(true);
        d.runFor(SideMenuController::kSlideDuration);
        ASSERT_TRUE(d.touchDown(c.path.front()));
        for (std::size_t i = 1; i < c.path.size(); ++i) d.touchMove(c.path[i]);
        d.touchUp();
        d.runFor(SideMenuController::kSlideDuration);
        EXPECT_EQ(side->isLeftViewShowing(), !c.closes);
        EXPECT_EQ(pressed, 0);
        side->showRootViewController(false);
    }
    // The test driver's taps go the same way; once closed, the root takes its touches again, but
    // for the rest of the double click of the tap, or the touch, that put the shield away.
    const Point spot{strip, 150};
    const struct {
        const char* what;
        std::function<bool()> closing;
    } clicks[] = {
        {"a tap", [&] { return d.tapAt(spot); }},
        {"a touch, down then up",
         [&] {
             const bool down = d.touchDown(spot);
             d.touchUp();
             return down;
         }},
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.what);
        pressed = 0;
        side->showLeftViewController(false);
        EXPECT_TRUE(c.closing());
        EXPECT_FALSE(side->isLeftViewShowing());
        EXPECT_EQ(pressed, 0);
        EXPECT_FALSE(d.tapAt(spot));
        EXPECT_EQ(pressed, 0);
        EXPECT_TRUE(d.runUntil([&] { return d.tapAt(spot); }));
        EXPECT_EQ(pressed, 1);
    }
}

// The side menu slides its root aside and back on the platform clock, and the renderer draws the
// slide mid-way: the frame is the end state at once, the drawing follows the clock, and the
// drawer stays drawn beneath until the root has slid back over it.
TEST(Controllers, SideMenuSlideIsDrawnMidWay) {
    UiTestScope ui;
    auto root = std::make_shared<ViewController>();
    auto drawer = std::make_shared<ViewController>();
    root->view()->setBackgroundColor(Color::hex("ff0000"));
    drawer->view()->setBackgroundColor(Color::hex("0000ff"));
    auto side = std::make_shared<SideMenuController>(root, drawer);
    ui.window()->setRootViewController(side);
    const double open = side->view()->bounds().width * SideMenuController::kDrawerShare;
    const double y = side->view()->bounds().height / 2;
    auto colourAt = [&](double x) {
        Image img = Renderer::snapshot(*ui.window(), 1);
        const std::uint8_t* p = &img.rgba[(static_cast<std::size_t>(y) * img.width + static_cast<std::size_t>(x)) * 4];
        return p[0] > 200 && p[2] < 60 ? 'r' : p[2] > 200 && p[0] < 60 ? 'b' : '?';
    };
    const Duration half = SideMenuController::kSlideDuration / 2;

    side->showLeftViewController(true);
    EXPECT_EQ(root->view()->frame().x, open);
    EXPECT_EQ(root->view()->presentationFrame(now()).x, 0);
    EXPECT_FALSE(ui.driver().isDrawn(drawer->view()));  // a picture now shows no drawer
    ui.driver().runFor(half);
    EXPECT_NEAR(root->view()->presentationFrame(now()).x, open / 2, 0.01);
    EXPECT_EQ(colourAt(open / 4), 'b');      // uncovered already
    EXPECT_EQ(colourAt(open * 3 / 4), 'r');  // still under the root
    ui.driver().runFor(half);
    EXPECT_FALSE(root->view()->isMoving(now()));
    EXPECT_EQ(colourAt(open * 3 / 4), 'b');
    EXPECT_TRUE(ui.driver().isDrawn(drawer->view()));

    side->showRootViewController(true);
    EXPECT_EQ(root->view()->frame().x, 0);
    ui.driver().runFor(half);
    EXPECT_FALSE(drawer->view()->isHidden());
    EXPECT_EQ(colourAt(open / 4), 'b');
    EXPECT_EQ(colourAt(open * 3 / 4), 'r');
    ui.driver().runFor(half);
    EXPECT_TRUE(drawer->view()->isHidden());
    EXPECT_EQ(colourAt(open / 4), 'r');

    // Without animation nothing travels.
    side->showLeftViewController(false);
    EXPECT_EQ(root->view()->presentationFrame(now()).x, open);
    EXPECT_FALSE(root->view()->isMoving(now()));
}

// A push transition from each side starts one frame-size off and arrives evenly.
TEST(Controllers, PushTransitionTravelsFromItsSide) {
    UiTestScope ui;
    const Rect frame{50, 60, 200, 100};
    struct Case {
        TransitionSubtype subtype;
        Point start;
    } cases[] = {{TransitionSubtype::FromRight, {250, 60}},
                 {TransitionSubtype::FromLeft, {-150, 60}},
                 {TransitionSubtype::FromTop, {50, -40}},
                 {TransitionSubtype::FromBottom, {50, 160}}};
    for (const auto& c : cases) {
        auto v = std::make_shared<View>(frame);
        v->addPushTransition(c.subtype, std::chrono::milliseconds(500));
        EXPECT_EQ(v->presentationFrame(now()), (Rect{c.start.x, c.start.y, 200, 100}));
        ui.driver().runFor(std::chrono::milliseconds(250));
        EXPECT_EQ(v->presentationFrame(now()), (Rect{(c.start.x + 50) / 2, (c.start.y + 60) / 2, 200, 100}));
        ui.driver().runFor(std::chrono::milliseconds(250));
        EXPECT_EQ(v->presentationFrame(now()), frame);
        EXPECT_EQ(v->frame(), frame);
    }
}

}  // namespace
}  // namespace platform::ui
