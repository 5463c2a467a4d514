// The notice, the image switch and the placeholder text view.
#include <gtest/gtest.h>

#include "app/controls/SmallControls.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextMetrics.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTestScope.h"

namespace app {
namespace {

namespace ui = platform::ui;

TEST(SmallControlsTest, NoticeIsSizedByItsTitleAndDragsWhenWider) {
    ui::testing::UiTestScope scope;
    auto holder = std::make_shared<ui::View>(ui::Rect{0, 100, 375, 30});
    scope.window()->addSubview(holder);
    const std::string title = "公告：本周六系统维护，期间暂停充值与提现业务，请提前安排您的资金";
    ui::Font font = ui::Font::system(15);
    // The title is far wider than the 300-point frame, so the notice has something to scroll.
    ROllLabel::rollLabelTitle(title, ui::Color::white(), ui::Color::clear(), font, holder, {10, 0, 300, 30});
    auto notice = std::dynamic_pointer_cast<ROllLabel>(holder->subviews().at(0));
    ASSERT_TRUE(notice);
    // Measured with a width of 10000, the title stays on one line, and the notice's content size
    // is exactly that measured size.
    ui::Size measured = ui::TextMetrics::measure(title, font, 10000);
    EXPECT_EQ(notice->contentSize(), measured);
    EXPECT_GT(measured.width, 300);
    EXPECT_FALSE(notice->showsHorizontalScrollIndicator());
    EXPECT_FALSE(notice->showsVerticalScrollIndicator());
    auto label = std::dynamic_pointer_cast<ui::Label>(notice->subviews().at(0));
    ASSERT_TRUE(label);
    // The label takes the holder's full 375 x 30 bounds, not the notice's 300-point frame or the
    // measured text width.
    EXPECT_EQ(label->frame(), (ui::Rect{0, 0, 375, 30}));
    EXPECT_EQ(label->textAlignment(), ui::TextAlignment::Center);
    notice->drag(-120, 0);
    // Dragging 120 to the left moves the content offset to +120.
    EXPECT_EQ(notice->contentOffset().x, 120);

    // No title: an empty label the size of the superview, nothing to drag.
    ROllLabel::rollLabelTitle("", ui::Color::white(), ui::Color::clear(), font, holder, {10, 0, 300, 30});
    // The second notice is the holder's second subview. With no title its content size is zero, so
    // there is nothing to drag.
    auto empty = std::dynamic_pointer_cast<ROllLabel>(holder->subviews().at(1));
    EXPECT_EQ(empty->contentSize(), (ui::Size{0, 0}));
    EXPECT_EQ(empty->subviews().at(0)->frame(), (ui::Rect{0, 0, 375, 30}));
}

TEST(SmallControlsTest, SwitchTogglesOnTapOnlyAndStartsOffAfterEverySetUp) {
    ui::testing::UiTestScope scope;
    auto on = ui::Image::named("xuanzeyuandian");
    auto off = ui::Image::named("yuandian");
    auto sw = XYSwitch::initWithFrame({20, 100, 30, 30}, on, off);
    scope.window()->addSubview(sw);
    int changes = 0;
    // Counts ValueChanged events so the test can tell which changes send one.
    sw->addAction(ui::ControlEvent::ValueChanged, [&](ui::Control&) { ++changes; });
    EXPECT_FALSE(sw->on());
    EXPECT_EQ(sw->backgroundImageForState(ui::ControlStateNormal), off);

    // A tap flips the switch on, shows the on image and sends one change.
    ASSERT_TRUE(scope.driver().tap(sw));
    EXPECT_TRUE(sw->on());
    EXPECT_EQ(sw->backgroundImageForState(ui::ControlStateNormal), on);
    EXPECT_EQ(changes, 1);

    sw->setOn(false);
    sw->setOn(true, true);
    // setOn called from code sends nothing, even with the second argument set to true, so the
    // count stays at 1.
    EXPECT_EQ(changes, 1);
    // New images run the set-up again: off, and one tap still toggles once.
    sw->setOnImage(on, off);
    EXPECT_FALSE(sw->on());
    ASSERT_TRUE(scope.driver().tap(sw));
    EXPECT_TRUE(sw->on());
    EXPECT_EQ(changes, 2);
}

TEST(SmallControlsTest, PlaceholderFollowsTheTextThroughTheChangeNotifications) {
    ui::testing::UiTestScope scope;
    auto& d = scope.driver();
    auto view = PLWTextView::initWithFrame({10, 100, 300, 150});
    view->setName("feedback");
    view->setPlaceholder("请输入大于10少于300百字的评价");
    auto other = PLWTextView::initWithFrame({10, 300, 300, 100});
    other->setName("other");
    scope.window()->addSubview(view);
    scope.window()->addSubview(other);
    auto shown = [&] {
        view->layoutIfNeeded();
        // The placeholder label is found by its tag after layout and counts as shown only when its
        // alpha is 1.
        auto label = view->viewWithTag(PLWTextView::kPlaceholderTag);
        return label && label->alpha() == 1;
    };
    EXPECT_TRUE(shown());
    // The placeholder is inset 8 points from the text view's left edge.
    EXPECT_EQ(view->viewWithTag(PLWTextView::kPlaceholderTag)->frame().x, 8);
    ASSERT_TRUE(d.type("feedback", "好"));
    EXPECT_FALSE(shown());
    // Typing hides the placeholder, and clearing the text shows it again.
    ASSERT_TRUE(d.clear("feedback"));
    EXPECT_TRUE(shown());

    // Text set in code: the shown placeholder stays until a change notification, and typing in
    // another text view refreshes this one by its own text.
    view->setText("代码写入");
    EXPECT_TRUE(shown());
    // Typing into the other view posts a change notification; this view then checks its own text,
    // which is now set, and hides its placeholder.
    ASSERT_TRUE(d.type("other", "x"));
    EXPECT_FALSE(shown());

    // A new placeholder makes a new label at the next drawing.
    auto oldLabel = view->viewWithTag(PLWTextView::kPlaceholderTag);
    // A new placeholder with empty text makes a new label at the next layout, with the new text
    // and fully shown.
    view->setPlaceholder("新的提示");
    view->setText({});
    view->layoutIfNeeded();
    auto newLabel = view->viewWithTag(PLWTextView::kPlaceholderTag);
    ASSERT_TRUE(newLabel);
    EXPECT_NE(newLabel, oldLabel);
    EXPECT_EQ(newLabel->displayText(), "新的提示");
    EXPECT_EQ(newLabel->alpha(), 1);
}

}  // namespace
}  // namespace app
