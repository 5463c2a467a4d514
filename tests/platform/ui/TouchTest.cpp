// Where a tap goes when recognisers sit above what was touched, what was touched is on its way
// or an alert is still coming into place, the clicks a panel's way out takes with it (the
// window's and the screen driver's alike), grouped radio buttons, the custom keyboard a field
// shows while it edits, and what the window's keyboard types into a field by its keyboard type.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/core/TestLoop.h"
#include "platform/core/Timer.h"

#include "platform/ui/AlertController.h"
#include "platform/ui/AlertLayout.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/IntroPager.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RadioButton.h"
#include "platform/ui/ShareSheet.h"
#include "platform/ui/SideMenuController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextMetrics.h"
#include "platform/ui/TouchInput.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTestScope.h"

namespace platform::ui {
namespace {

using testing::UiTestScope;

struct OneRow : TableViewDataSource, TableViewDelegate {
    int selected = 0;
    std::size_t numberOfRows(TableView&, std::size_t) override { return 1; }
    std::shared_ptr<TableViewCell> cellForRow(TableView&, const IndexPath&) override {
        auto c = std::make_shared<TableViewCell>(CellStyle::Default, "cell");
        c->textLabel()->setText("row");
        return c;
    }
    void didSelectRow(TableView&, const IndexPath&) override { ++selected; }
};

struct Filter : GestureRecognizerDelegate {
    bool accept = true;
    std::vector<std::string> asked;
    bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, View& touched) override {
        asked.push_back(touched.kind());
        return accept;
    }
};

TEST(Touches, RecognisersAboveSeeTouchesExceptAButtonsOwnTap) {
    UiTestScope ui;
    auto screen = std::make_shared<View>(ui.window()->bounds());
    ui.window()->addSubview(screen);
    auto button = std::make_shared<Button>(Rect{10, 10, 100, 40}, "OK");
    int buttonTaps = 0;
    button->addAction(ControlEvent::TouchUpInside, [&](Control&) { ++buttonTaps; });
    auto rows = std::make_shared<OneRow>();
    auto table = std::make_shared<TableView>(Rect{0, 100, 375, 200});
    table->setDataSource(rows);
    table->setDelegate(rows);
    table->reloadData();
    screen->addSubview(button);
    screen->addSubview(table);
    int recognised = 0;
    auto tap = std::make_shared<GestureRecognizer>([&](GestureRecognizer&) { ++recognised; });
    auto filter = std::make_shared<Filter>();
    tap->setDelegate(filter);
    screen->addGestureRecognizer(tap);
    auto& d = ui.driver();

    // The button keeps its tap; the recogniser is not even asked.
    EXPECT_TRUE(d.tap(button));
    EXPECT_EQ(buttonTaps, 1);
    EXPECT_EQ(recognised, 0);
    EXPECT_TRUE(filter->asked.empty());

    // A recogniser that cancels touches keeps the row from being selected...
    EXPECT_TRUE(d.tapTitle("row"));
    EXPECT_EQ(recognised, 1);
    EXPECT_EQ(rows->selected, 0);
    EXPECT_EQ(filter->asked.size(), 1u);  // with the view inside the cell that was touched
    // ...one that does not lets both happen...
    tap->setCancelsTouchesInView(false);
    EXPECT_TRUE(d.tapTitle("row"));
    EXPECT_EQ(recognised, 2);
    EXPECT_EQ(rows->selected, 1);
    // ...and one its delegate keeps away sees nothing.
    tap->setCancelsTouchesInView(true);
    filter->accept = false;
    EXPECT_TRUE(d.tapTitle("row"));
    EXPECT_EQ(recognised, 2);
    EXPECT_EQ(rows->selected, 2);
}

TEST(Touches, RadioButtonsOfAGroupSelectOneAtATime) {
    UiTestScope ui;
    auto agree = RadioButton::create({10, 10, 30, 30});
    auto refuse = RadioButton::create({10, 50, 30, 30});
    auto alone = RadioButton::create({10, 90, 30, 30});
    agree->setGroupButtons({refuse});
    for (auto& b : {agree, refuse, alone}) ui.window()->addSubview(b);
    int changes = 0;
    refuse->addAction(ControlEvent::ValueChanged, [&](Control&) { ++changes; });

    agree->selectInGroup();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(agree->selectedButton(), agree);
    EXPECT_TRUE(ui.driver().tap(refuse));
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(agree->isSelected());
    EXPECT_EQ(agree->selectedButton(), refuse);
    // Another group is left alone.
    EXPECT_TRUE(ui.driver().tap(alone));
    EXPECT_TRUE(alone->isSelected());
    EXPECT_TRUE(refuse->isSelected());
    EXPECT_EQ(refuse->groupButtons().size(), 2u);
    refuse->deselectAllButtons();
    EXPECT_FALSE(agree->selectedButton());
}

// A view on a timed move takes no touch, nor does anything inside it: the touch goes to what
// lies beneath, whether the test driver taps or the window's finger presses and lifts. Once the
// move has ended the same touch reaches it. A move that allows touches leaves them to it.
TEST(Touches, AViewOnItsWayTakesNoTouchUntilItComesToRest) {
    UiTestScope ui;
    auto& d = ui.driver();
    int beneath = 0, inside = 0;
    auto under = std::make_shared<Button>(Rect{20, 200, 200, 50}, "under");
    under->addAction(ControlEvent::TouchUpInside, [&](Control&) { ++beneath; });
    ui.window()->addSubview(under);
    // The panel's button comes to rest right over the one beneath.
    auto panel = std::make_shared<View>(Rect{0, 150, 375, 200});
    panel->setBackgroundColor(Color::white());
    auto button = std::make_shared<Button>(Rect{20, 50, 200, 50}, "inside");
    button->addAction(ControlEvent::TouchUpInside, [&](Control&) { ++inside; });
    panel->addSubview(button);
    ui.window()->addSubview(panel);
    const Point centre = button->frameInWindow().center();
    TouchTracker finger(ui.window());
    // The driver's tap on the button, the driver's tap at its point, the finger's.
    auto tapThreeWays = [&] {
        bool taken = d.tap(button);
        EXPECT_TRUE(d.tapAt(centre));
        finger.press(centre);
        finger.release(centre);
        return taken;
    };
    const Duration slide = std::chrono::milliseconds(300);
    const Rect below{0, ui.window()->bounds().height, 375, 200};

    struct Case {
        const char* move;
        AnimationOptions options;
        bool takesTouches;
    } cases[] = {{"a slide", {}, false}, {"a slide that allows touches", {.allowUserInteraction = true}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.move);
        panel->animateFrameFrom(below, slide, c.options);
        ui.clock().advance(slide / 2);
        beneath = inside = 0;
        EXPECT_EQ(tapThreeWays(), c.takesTouches);
        EXPECT_EQ(inside, c.takesTouches ? 3 : 0);
        EXPECT_EQ(beneath, c.takesTouches ? 0 : 2);
        // At rest, every way reaches the panel's button.
        ui.clock().advance(slide / 2);
        ASSERT_FALSE(panel->isMoving(now()));
        beneath = inside = 0;
        EXPECT_TRUE(tapThreeWays());
        EXPECT_EQ(inside, 3);
        EXPECT_EQ(beneath, 0);
    }
    // Only the view on its way is passed over: what holds it still takes the touch.
    button->animateFrameFrom(below, slide);
    beneath = inside = 0;
    EXPECT_FALSE(d.tap(button));
    EXPECT_EQ(inside, 0);
    EXPECT_EQ(beneath, 0);
    EXPECT_EQ(hitTest(*ui.window(), centre), panel);
}

// An alert, an action sheet or an older alert view takes no touch while it comes into place: the
// second click of the double click that brought it up falls on the dimmed backdrop, which does
// nothing, and reaches nothing beneath either, however the finger comes (a whole tap, or a press
// in the last instant lifted after). Once in place, a deliberate tap answers it. An alert shown
// without animation is there, and takes taps, at once.
TEST(Touches, AnAlertTakesNoTouchUntilItHasComeIntoPlace) {
    UiTestScope ui;
    auto& d = ui.driver();
    auto screen = std::make_shared<ViewController>();
    ui.window()->setRootViewController(screen);
    int beneath = 0, answered = 0;
    auto under = std::make_shared<Button>(screen->view()->bounds(), "under");
    under->addAction(ControlEvent::TouchUpInside, [&](Control&) { ++beneath; });
    screen->view()->addSubview(under);
    struct Spy : AlertViewDelegate {
        int* answered;
        explicit Spy(int* a) : answered(a) {}
        void alertViewClickedButtonAtIndex(AlertView&, int) override { ++*answered; }
    };
    auto spy = std::make_shared<Spy>(&answered);
    std::shared_ptr<AlertView> legacy;
    auto controller = [&](AlertStyle style, bool animated) {
        auto alert = AlertController::create("", "使用音频前,请关闭系统蓝牙", style);
        alert->addAction({"关闭", AlertActionStyle::Default, [&](const AlertAction&) { ++answered; }});
        alert->addAction({"取消", AlertActionStyle::Cancel, [&](const AlertAction&) { ++answered; }});
        screen->presentViewController(alert, animated);
    };
    struct Case {
        const char* shown;
        std::function<void()> show;
        bool appears;
    } cases[] = {
        {"an alert", [&] { controller(AlertStyle::Alert, true); }, true},
        {"an action sheet", [&] { controller(AlertStyle::ActionSheet, true); }, true},
        {"an older alert view",
         [&] {
             legacy = std::make_shared<AlertView>("", "使用音频前,请关闭系统蓝牙", spy, "取消",
                                                  std::vector<std::string>{"关闭"});
             legacy->show();
         },
         true},
        {"an alert shown without animation", [&] { controller(AlertStyle::Alert, false); }, false},
    };
    TouchTracker finger(ui.window());
    auto button = [&](const std::string& title) {
        auto all = d.findAll([&](const View& v) { return v.name() == "alertButton" && v.displayText() == title; });
        return all.size() == 1 ? all.front() : nullptr;
    };
    auto fingerTap = [&](const std::string& title) {
        auto b = button(title);
        if (!b) return ADD_FAILURE() << "no button " << title << " to tap";
        const Point centre = b->frameInWindow().center();
        finger.press(centre);
        finger.release(centre);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        // Each alert comes to a hand that answered the last one a while ago.
        ui.clock().advance(doubleClickSettings().interval);
        beneath = answered = 0;
        c.show();
        ASSERT_TRUE(button("关闭") && button("取消"));
        if (c.appears) {
            // Neither the driver's tap nor the finger's reaches a button, at once or in the
            // appearance's last instant.
            for (auto passed : {Duration::zero(), kAlertAppearance - std::chrono::milliseconds(1)}) {
                ui.clock().advance(passed);
                for (const char* title : {"关闭", "取消"}) {
                    EXPECT_FALSE(d.tap(button(title)));
                    fingerTap(title);
                }
            }
            // A press in its last instant, lifted once it is in place.
            ASSERT_TRUE(button("关闭"));
            const Point centre = button("关闭")->frameInWindow().center();
            finger.press(centre);
            ui.clock().advance(std::chrono::milliseconds(1));
            finger.release(centre);
            EXPECT_EQ(answered, 0);
            EXPECT_EQ(beneath, 0);
            EXPECT_FALSE(d.alertText().empty());
        }
        // In place, a deliberate tap answers it.
        fingerTap("关闭");
        EXPECT_EQ(answered, 1);
        EXPECT_EQ(beneath, 0);
        EXPECT_TRUE(d.alertText().empty());
    }
}

// Clicks at one spot after the first, the one that puts a panel away: times in milliseconds
// after its press; `handled`, when the window gets to the click.
struct Click {
    int press, lift;
    double dx = 0;
    int handled = -1;
};
struct ClickSequence {
    const char* what;
    std::vector<Click> clicks;
    int reached;  // clicks after the first that something took
};
const ClickSequence kClickSequences[] = {
    {"two clicks 80 ms apart", {{0, 0}, {80, 80}}, 0},
    {"two clicks 400 ms apart", {{0, 0}, {400, 400}}, 0},
    {"a hand's double click: each pressed 60 ms, 100 ms between", {{0, 60}, {160, 220}}, 0},
    {"a triple click, 300 ms between clicks", {{0, 0}, {300, 300}, {600, 600}}, 0},
    {"clicking on, 300 ms between clicks: the fourth is taken", {{0, 0}, {300, 300}, {600, 600}, {900, 900}}, 1},
    {"clicking on, 100 ms between clicks: the fourth is taken", {{0, 0}, {100, 100}, {200, 200}, {300, 300}}, 1},
    {"a click 450 ms after the second, within its double click", {{0, 0}, {300, 300}, {750, 750}}, 0},
    {"the second click made 120 ms after, handled 900 ms after", {{0, 0}, {120, 120, 0, 900}}, 0},
    {"a deliberate click once the interval is over", {{0, 0}, {500, 500}}, 1},
    {"a second click away from the first", {{0, 0}, {120, 120, 20}}, 1},
};

// A panel's way out takes the rest of its double click with it. After the click that answers an
// alert or an older alert view, cancels a share sheet, makes the choice of a sheet that stays a
// moment longer (taking taps meanwhile), puts away a panel of no such kind (an overlay that
// removes itself, a presented screen dismissed, a chooser its host hides), or sets a panel on its
// way out (a guide that fades out, then goes; a drawer that a row closes, the root sliding back
// over it), the clicks that follow within the double click answer nothing, on what the panel
// covered or on the panel itself, and they are judged when they were made, not when a busy window
// handles them. A click once the interval is over, or away from the first, is taken, and so is the
// click after a triple click.
TEST(Touches, AClickThatPutsAPanelAwayTakesTheRestOfItsDoubleClickWithIt) {
    using std::chrono::milliseconds;
    enum class Panel { Alert, AlertView, ShareSheet, Lingering, Overlay, Presented, Hidden, Guide, Drawer };
    const std::pair<Panel, const char*> panels[] = {{Panel::Alert, "an alert"},
                                                    {Panel::AlertView, "an older alert view"},
                                                    {Panel::ShareSheet, "a share sheet"},
                                                    {Panel::Lingering, "a sheet that goes 300 ms after a choice"},
                                                    {Panel::Overlay, "an overlay that removes itself"},
                                                    {Panel::Presented, "a presented screen dismissed"},
                                                    {Panel::Hidden, "a chooser its host hides"},
                                                    {Panel::Guide, "a guide that fades out, then goes"},
                                                    {Panel::Drawer, "a drawer a row closes with its slide"}};
    struct Spy : AlertViewDelegate {
        int* answers;
        explicit Spy(int* a) : answers(a) {}
        void alertViewClickedButtonAtIndex(AlertView&, int) override { ++*answers; }
    };
    for (const auto& [panel, shown] : panels) {
        for (const auto& s : kClickSequences) {
            SCOPED_TRACE(std::string(shown) + ", " + s.what);
            UiTestScope ui;
            auto& d = ui.driver();
            int beneath = 0, answers = 0;
            auto screen = std::make_shared<ViewController>();
            ui.window()->setRootViewController(screen);
            auto under = std::make_shared<Button>(screen->view()->bounds(), "under");
            under->addAction(ControlEvent::TouchUpInside, [&](Control&) { ++beneath; });
            screen->view()->addSubview(under);
            auto spy = std::make_shared<Spy>(&answers);
            std::shared_ptr<AlertView> legacy;
            std::shared_ptr<View> way;  // the control that puts the panel away
            auto alertButton = [&] {
                auto all =
                    d.findAll([](const View& v) { return v.name() == "alertButton" && v.displayText() == "取消"; });
                return all.empty() ? nullptr : all.front();
            };
            switch (panel) {
                case Panel::Alert: {
                    auto alert = AlertController::create("", "使用音频前,请关闭系统蓝牙");
                    alert->addAction({"取消", AlertActionStyle::Cancel, [&](const AlertAction&) { ++answers; }});
                    screen->presentViewController(alert, true);
                    way = alertButton();
                    break;
                }
                case Panel::AlertView:
                    legacy = std::make_shared<AlertView>("", "确定要退出登录吗?", spy, "取消",
                                                         std::vector<std::string>{"确定"});
                    legacy->show();
                    way = alertButton();
                    break;
                case Panel::ShareSheet:
                    SocialShare::presentShareSheet(screen, "key", "text", nullptr, {SocialShare::kQQ}, {});
                    way = d.find("sheetCancel");
                    if (auto b = std::dynamic_pointer_cast<Button>(way))
                        b->addAction(ControlEvent::TouchUpInside, [&](Control&) { ++answers; });
                    break;
                case Panel::Lingering: {
                    auto sheet = std::make_shared<View>(ui.window()->bounds());
                    sheet->setBackgroundColor(Color::white());
                    auto choice = std::make_shared<Button>(Rect{20, 300, 300, 50}, "choice");
                    std::weak_ptr<View> weak = sheet;
                    choice->addAction(ControlEvent::TouchUpInside, [&answers, weak](Control&) {
                        if (auto me = weak.lock()) panelStartsWayOut(*me);
                        ++answers;
                        Timer::scheduled(milliseconds(300), false, [weak](Timer&) {
                            if (auto me = weak.lock()) me->removeFromSuperview();
                        });
                    });
                    sheet->addSubview(choice);
                    ui.window()->addSubview(sheet);
                    way = choice;
                    break;
                }
                case Panel::Overlay:
                case Panel::Hidden: {
                    auto overlay = std::make_shared<View>(ui.window()->bounds());
                    overlay->setBackgroundColor(Color::gray(0, 0.4));
                    auto card = std::make_shared<View>(Rect{20, 250, 300, 150});
                    card->setBackgroundColor(Color::white());
                    auto choice = std::make_shared<Button>(Rect{20, 50, 260, 50}, "支付");
                    std::weak_ptr<View> weak = overlay;
                    const bool hides = panel == Panel::Hidden;
                    choice->addAction(ControlEvent::TouchUpInside, [&answers, weak, hides](Control&) {
                        ++answers;
                        if (auto me = weak.lock()) hides ? me->setHidden(true) : me->removeFromSuperview();
                    });
                    card->addSubview(choice);
                    overlay->addSubview(card);
                    screen->view()->addSubview(overlay);
                    way = choice;
                    break;
                }
                case Panel::Presented: {
                    auto picker = std::make_shared<ViewController>();
                    picker->view()->setBackgroundColor(Color::white());
                    auto cancel = std::make_shared<Button>(Rect{20, 300, 300, 50}, "取消");
                    std::weak_ptr<ViewController> weak = picker;
                    cancel->addAction(ControlEvent::TouchUpInside, [&answers, weak](Control&) {
                        ++answers;
                        if (auto me = weak.lock()) me->dismissViewController(true);
                    });
                    picker->view()->addSubview(cancel);
                    screen->presentViewController(picker, true);
                    way = cancel;
                    break;
                }
                case Panel::Guide: {
                    const Rect b = screen->view()->bounds();
                    auto guide = IntroPager::create(b, {IntroPager::imagePage(b, nullptr)});
                    guide->showInView(screen->view(), Duration::zero());
                    guide->skipButton()->addAction(ControlEvent::TouchUpInside, [&](Control&) { ++answers; });
                    way = guide->skipButton();
                    break;
                }
                case Panel::Drawer: {
                    // The screen is the root of a side menu whose drawer is open.
                    auto drawer = std::make_shared<ViewController>();
                    auto side = std::make_shared<SideMenuController>(screen, drawer);
                    ui.window()->setRootViewController(side);
                    side->showLeftViewController(false);
                    auto row = std::make_shared<Button>(Rect{20, 300, 200, 50}, "个人设置");
                    std::weak_ptr<SideMenuController> weak = side;
                    row->addAction(ControlEvent::TouchUpInside, [&answers, weak](Control&) {
                        ++answers;
                        if (auto me = weak.lock()) me->showRootViewController(true);
                    });
                    drawer->view()->addSubview(row);
                    way = row;
                    break;
                }
            }
            ASSERT_TRUE(way);
            d.runFor(kAlertAppearance);
            const Point p = way->frameInWindow().center();
            const Instant start = now();
            auto at = [&](int ms) { return start + milliseconds(ms); };
            TouchTracker finger(ui.window());
            for (const auto& c : s.clicks) {
                d.runFor(at(c.handled >= 0 ? c.handled : c.press) - now());
                const Point q{p.x + c.dx, p.y};
                finger.press(q, at(c.press));
                if (at(c.lift) > now()) d.runFor(at(c.lift) - now());
                finger.release(q, at(c.lift));
            }
            d.runFor(milliseconds(1000));
            EXPECT_GE(answers, 1);
            EXPECT_EQ(beneath + answers - 1, s.reached);
        }
    }
}

// The screen driver's taps are judged as the window's finger is, each a click made as it is
// handled: after the click that puts a panel away, a tap within its double click is not taken and
// counts in it, so that a tap within the interval of that one is not taken either, and the third
// ends the run.
TEST(Touches, TheDriversTapsAreJudgedAsTheWindowsClicks) {
    using std::chrono::milliseconds;
    for (const auto& s : kClickSequences) {
        if (std::any_of(s.clicks.begin(), s.clicks.end(),
                        [](const Click& c) { return c.lift != c.press || c.handled >= 0; }))
            continue;
        SCOPED_TRACE(s.what);
        UiTestScope ui;
        auto& d = ui.driver();
        int beneath = 0, answers = 0;
        auto under = std::make_shared<Button>(ui.window()->bounds(), "under");
        under->addAction(ControlEvent::TouchUpInside, [&](Control&) { ++beneath; });
        ui.window()->addSubview(under);
        auto overlay = std::make_shared<View>(ui.window()->bounds());
        auto choice = std::make_shared<Button>(Rect{20, 300, 260, 50}, "支付");
        std::weak_ptr<View> weak = overlay;
        choice->addAction(ControlEvent::TouchUpInside, [&answers, weak](Control&) {
            ++answers;
            if (auto me = weak.lock()) me->removeFromSuperview();
        });
        overlay->addSubview(choice);
        ui.window()->addSubview(overlay);
        const Point p = choice->frameInWindow().center();
        const Instant start = now();
        for (const auto& c : s.clicks) {
            d.runFor(start + milliseconds(c.press) - now());
            d.tapAt({p.x + c.dx, p.y});
        }
        EXPECT_EQ(answers, 1);
        EXPECT_EQ(beneath, s.reached);
    }
}

// What a click leaves in place, or puts in another's place, is no panel put away: a button that
// stays takes both clicks of a double click (a keypad's key types twice), and a screen a
// navigation or a tab bar puts in place of the one clicked on takes the next click at once.
TEST(Touches, AClickThatChangesTheScreenOrLeavesItsButtonTakesTheNextClick) {
    enum class Way { Stays, Push, Pop, Tab, Root };
    const std::pair<Way, const char*> ways[] = {{Way::Stays, "a button that stays"},
                                                {Way::Push, "a screen pushed"},
                                                {Way::Pop, "a screen popped"},
                                                {Way::Tab, "another tab"},
                                                {Way::Root, "a new root"}};
    for (const auto& [way, what] : ways) {
        SCOPED_TRACE(what);
        UiTestScope ui;
        auto& d = ui.driver();
        int first = 0, second = 0;
        // A screen whose whole area is one button counting its taps in `taps`.
        auto screen = [](int& taps) {
            auto vc = std::make_shared<ViewController>();
            auto b = std::make_shared<Button>(vc->view()->bounds(), "area");
            b->addAction(ControlEvent::TouchUpInside, [&taps](Control&) { ++taps; });
            vc->view()->addSubview(b);
            return std::make_pair(vc, b);
        };
        auto [one, oneButton] = screen(first);
        auto two = screen(second).first;
        std::shared_ptr<NavigationController> nav;
        std::shared_ptr<TabBarController> tabs;
        switch (way) {
            case Way::Stays:
                ui.window()->setRootViewController(one);
                break;
            case Way::Push:
                nav = std::make_shared<NavigationController>(one);
                ui.window()->setRootViewController(nav);
                oneButton->addAction(ControlEvent::TouchUpInside,
                                     [&](Control&) { nav->pushViewController(two, false); });
                break;
            case Way::Pop:
                nav = std::make_shared<NavigationController>(two);
                ui.window()->setRootViewController(nav);
                nav->pushViewController(one, false);
                oneButton->addAction(ControlEvent::TouchUpInside, [&](Control&) { nav->popViewController(false); });
                break;
            case Way::Tab:
                tabs = std::make_shared<TabBarController>();
                tabs->setViewControllers({one, two});
                ui.window()->setRootViewController(tabs);
                oneButton->addAction(ControlEvent::TouchUpInside, [&](Control&) { tabs->setSelectedIndex(1); });
                break;
            case Way::Root:
                ui.window()->setRootViewController(one);
                oneButton->addAction(ControlEvent::TouchUpInside,
                                     [&](Control&) { ui.window()->setRootViewController(two); });
                break;
        }
        const Point p = oneButton->frameInWindow().center();
        ASSERT_TRUE(d.tapAt(p));
        d.runFor(std::chrono::milliseconds(100));
        EXPECT_TRUE(d.tapAt(p));
        EXPECT_EQ(first + second, 2);
        EXPECT_EQ(second, way == Way::Stays ? 0 : 1);
    }
}

// The test driver's taps are clicks made at the clock's time: a wait to tap an alert runs the
// clock to where it has come into place, and a wait to tap what it covered, once it is answered,
// to where that click's double click is over, also while a timer fires within it again and again
// (a tap tried and not taken leaves the double click as it was).
TEST(Touches, AWaitForATapRunsTheClockToWhereTheTapIsTaken) {
    UiTestScope ui;
    auto ticking = Timer::scheduled(std::chrono::milliseconds(100), true, [](Timer&) {});
    auto& d = ui.driver();
    int beneath = 0, answered = 0;
    auto screen = std::make_shared<ViewController>();
    ui.window()->setRootViewController(screen);
    auto under = std::make_shared<Button>(screen->view()->bounds(), "under");
    under->addAction(ControlEvent::TouchUpInside, [&](Control&) { ++beneath; });
    screen->view()->addSubview(under);
    auto alert = AlertController::create("", "使用音频前,请关闭系统蓝牙");
    alert->addAction({"取消", AlertActionStyle::Cancel, [&](const AlertAction&) { ++answered; }});
    const Instant shown = now();
    screen->presentViewController(alert, true);
    auto cancel = d.findAll([](const View& v) { return v.name() == "alertButton"; });
    ASSERT_EQ(cancel.size(), 1u);
    const Point p = cancel.front()->frameInWindow().center();
    // A guard against a hang only: the clock is virtual.
    RunLimits guard;
    guard.realLimit = std::chrono::seconds(30);

    ASSERT_TRUE(d.runUntil([&] { return d.tap(cancel.front()); }, guard));
    EXPECT_EQ(now(), shown + kAlertAppearance);
    EXPECT_EQ(answered, 1);
    EXPECT_FALSE(d.tapAt(p));  // at once: the second click of a double click
    ASSERT_TRUE(d.runUntil([&] { return d.tapAt(p); }, guard));
    EXPECT_EQ(now(), shown + kAlertAppearance + doubleClickSettings().interval);
    EXPECT_EQ(beneath, 1);
    ticking->invalidate();
}

TEST(Touches, CustomKeyboardShowsAtTheBottomOnlyWhileItsFieldEdits) {
    UiTestScope ui;
    auto field = std::make_shared<TextField>(Rect{10, 100, 200, 40});
    auto plain = std::make_shared<TextField>(Rect{10, 150, 200, 40});
    int moves = 0;
    struct Pad : View {
        using View::View;
        int* moves = nullptr;
        void didMoveToSuperview() override { ++*moves; }
    };
    auto pad = std::make_shared<Pad>(Rect{0, 0, 320, 216});
    pad->moves = &moves;
    field->setInputView(pad);
    ui.window()->addSubview(field);
    ui.window()->addSubview(plain);

    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_EQ(ui.window()->shownInputView(), pad);
    EXPECT_EQ(pad->frame(), (Rect{0, ui.window()->bounds().height - 216, 320, 216}));
    EXPECT_EQ(moves, 1);
    ASSERT_TRUE(plain->becomeFirstResponder());
    EXPECT_FALSE(ui.window()->shownInputView());
    EXPECT_FALSE(pad->superview());
    EXPECT_EQ(moves, 2);
}

// A key the field's keyboard has not is refused with a sign (a red frame for a moment), never
// dropped silently; on a digit keyboard a decimal point ends the whole part, so an amount typed
// with decimals never becomes a hundred times larger.
TEST(Keyboard, KeysTheFieldsKeyboardHasNotAreRefusedWithASign) {
    struct Case {
        KeyboardType keyboard;
        const char* typed;
        const char* text;
        bool allTaken;
    };
    const Case cases[] = {
        {KeyboardType::NumberPad, "10.00", "10", true},       {KeyboardType::NumberPad, "5.", "5", true},
        {KeyboardType::NumberPad, "10.5", "10", false},       {KeyboardType::NumberPad, "10.05", "10", false},
        {KeyboardType::NumberPad, "12a3", "123", false},      {KeyboardType::NumberPad, "1.2.0", "1", false},
        {KeyboardType::DecimalPad, "12.34", "12.34", true},   {KeyboardType::DecimalPad, "1,5", "15", false},
        {KeyboardType::PhonePad, "+86 138", "+86138", false}, {KeyboardType::Default, "ab.1", "ab.1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        UiTestScope ui;
        auto field = std::make_shared<TextField>(Rect{10, 100, 200, 40});
        field->setKeyboardType(c.keyboard);
        ui.window()->addSubview(field);
        ASSERT_TRUE(field->becomeFirstResponder());
        EXPECT_EQ(KeyboardInput::typeText(*ui.window(), c.typed), c.allTaken);
        EXPECT_EQ(field->text(), c.text);
        Instant now = ui.clock().now();
        EXPECT_EQ(field->isShowingRefusal(now), !c.allTaken);
        if (c.allTaken) continue;
        // The sign goes by the clock alone: the window is told when to draw again.
        EXPECT_EQ(field->nextChangeByClock(now), now + TextInput::kRefusalShown);
        ui.clock().advance(TextInput::kRefusalShown);
        EXPECT_FALSE(field->isShowingRefusal(ui.clock().now()));
        EXPECT_FALSE(field->nextChangeByClock(ui.clock().now()));
    }
}

TEST(Keyboard, BackspaceTakesBackThePointAndTheZerosAfterIt) {
    UiTestScope ui;
    auto field = std::make_shared<TextField>(Rect{10, 100, 200, 40});
    field->setKeyboardType(KeyboardType::NumberPad);
    ui.window()->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    Window& w = *ui.window();
    ASSERT_TRUE(KeyboardInput::typeText(w, "10.0"));
    EXPECT_TRUE(KeyboardInput::backspace(w));  // the zero
    EXPECT_TRUE(KeyboardInput::backspace(w));  // the point
    EXPECT_EQ(field->text(), "10");
    EXPECT_TRUE(KeyboardInput::typeText(w, "5"));
    EXPECT_EQ(field->text(), "105");
    EXPECT_TRUE(KeyboardInput::backspace(w));
    EXPECT_EQ(field->text(), "10");

    // The point is forgotten once the text changes otherwise, or editing ends.
    ASSERT_TRUE(KeyboardInput::typeText(w, "."));
    field->setText("7");
    EXPECT_TRUE(KeyboardInput::typeText(w, "5"));
    EXPECT_EQ(field->text(), "75");
    ASSERT_TRUE(KeyboardInput::typeText(w, "."));
    ASSERT_TRUE(field->resignFirstResponder());
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(KeyboardInput::typeText(w, "1"));
    EXPECT_EQ(field->text(), "751");
}

// A field with a keypad of its own takes the keyboard's keys as typing (its delegate asked, the
// change sent) as on a device with a keyboard attached; a delegate's refusal is its own and
// shows no sign.
TEST(Keyboard, AFieldWithItsOwnKeypadTakesTheKeyboardsDigits) {
    UiTestScope ui;
    struct Limit : TextFieldDelegate {
        int asked = 0;
        bool textFieldShouldChangeCharacters(TextField& f, TextRange, const std::string& typed) override {
            ++asked;
            return typed.empty() || f.text().size() < 11;
        }
    };
    auto limit = std::make_shared<Limit>();
    auto field = std::make_shared<TextField>(Rect{10, 100, 200, 40});
    field->setKeyboardType(KeyboardType::NumberPad);
    field->setInputView(std::make_shared<View>(Rect{0, 0, 320, 216}));
    field->setDelegate(limit);
    int changes = 0;
    field->addAction(ControlEvent::EditingChanged, [&](Control&) { ++changes; });
    ui.window()->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_EQ(KeyboardInput::target(*ui.window()), field);
    EXPECT_FALSE(KeyboardInput::typeText(*ui.window(), "138001380009"));
    EXPECT_EQ(field->text(), "13800138000");
    EXPECT_EQ(limit->asked, 12);
    EXPECT_EQ(changes, 11);
    EXPECT_FALSE(field->isShowingRefusal(ui.clock().now()));
    EXPECT_TRUE(KeyboardInput::backspace(*ui.window()));
    EXPECT_EQ(field->text(), "1380013800");
}

// A text wider than its field shows its start while the field rests, and its end, where the
// typing goes, while it edits; the refused key's frame is drawn around it for a moment.
TEST(Keyboard, AFieldBeingEditedShowsTheEndOfALongText) {
    // Ten points a character; keeps what was drawn.
    struct Recorder : Canvas {
        std::vector<std::string> texts;
        int frames = 0;
        void fillRect(const Rect&, const Color&, double) override {}
        void strokeRect(const Rect&, const Color&, double, double) override { ++frames; }
        void fillEllipse(const Rect&, const Color&) override {}
        void line(Point, Point, const Color&, double) override {}
        void arc(Point, double, double, double, const Color&, double) override {}
        void text(const std::string& t, const Rect&, const Font&, const Color&, TextAlignment, int) override {
            texts.push_back(t);
        }
        Size measureText(const std::string& t, const Font&, double) override {
            return {10.0 * double(codePoints(t).size()), 20};
        }
        void image(const Image&, const Rect&) override {}
    };
    UiTestScope ui;
    auto field = std::make_shared<TextField>(Rect{10, 100, 112, 40});  // 100 points inside
    field->setKeyboardType(KeyboardType::NumberPad);
    field->setText("138001380011380011");
    ui.window()->addSubview(field);
    Recorder resting;
    field->draw(resting);
    ASSERT_EQ(resting.texts.size(), 1u);
    EXPECT_EQ(resting.texts[0], "138001380011380011");  // the canvas ends it with an ellipsis

    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_FALSE(KeyboardInput::typeText(*ui.window(), "2a"));
    Recorder editing;
    field->draw(editing);
    ASSERT_EQ(editing.texts.size(), 1u);
    EXPECT_EQ(editing.texts[0], "0113800112");
    EXPECT_EQ(editing.frames, 1);
}

}  // namespace
}  // namespace platform::ui
