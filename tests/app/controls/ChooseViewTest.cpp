// The pay-way row: items, titles and sizes by count, and what a tap tells the delegate.
#include <gtest/gtest.h>

#include "app/controls/ChooseView.h"
#include "platform/store/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTestScope.h"

namespace app {
namespace {

namespace ui = platform::ui;
using platform::store::localizedString;

// Form records every delegate call in order as a (view, index) pair, so a test can check both
// which item reported and the index it gave.
struct Form : ChooseViewDelegate {
    void chooseView(ChooseView& view, int index) override { chosen.emplace_back(&view, index); }
    std::vector<std::pair<ChooseView*, int>> chosen;
};

// Returns the i-th subview of a row as a ChooseView; at() throws past the last subview, and the
// cast gives null if that subview is not a ChooseView.
std::shared_ptr<ChooseView> item(const std::shared_ptr<ui::View>& row, std::size_t i) {
    return std::dynamic_pointer_cast<ChooseView>(row->subviews().at(i));
}

// Items are 95 wide and placed side by side, so the row's width is 95 times the count: 2 gives
// 190, 3 gives 285, 4 gives 380 and 0 gives an empty row of width 0. The fourth item has no title,
// and the second builder uses a different pair of titles at font size 14.
TEST(ChooseViewTest, RowByCount) {
    ui::testing::UiTestScope scope;
    auto form = std::make_shared<Form>();
    struct Case {
        int count;
        bool second;
        ui::Rect frame;
        std::vector<std::string> titles;
        double fontSize;
    } cases[] = {
        {2, false, {10, 20, 190, 30}, {"CreditCardPayment", "AccountToPay"}, 12},
        {3, false, {10, 20, 285, 30}, {"CreditCardPayment", "AccountToPay", "QuickPayment"}, 12},
        {4, false, {10, 20, 380, 30}, {"CreditCardPayment", "AccountToPay", "QuickPayment", ""}, 12},
        {2, true, {10, 20, 190, 30}, {"CreditCardPayment", "QuickPayment"}, 14},
        {0, false, {10, 20, 0, 30}, {}, 12},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.count);
        auto row = c.second ? ChooseView::secondCreatChooseViewWithOriginX(10, 20, form, c.count)
                            : ChooseView::creatChooseViewWithOriginX(10, 20, form, c.count);
        EXPECT_EQ(row->frame(), c.frame);
        ASSERT_EQ(row->subviews().size(), c.titles.size());
        for (std::size_t i = 0; i < c.titles.size(); ++i) {
            auto it = item(row, i);
            // Tags are one-based: the item at index 0 carries tag 1.
            EXPECT_EQ(it->tag(), int(i) + 1);
            EXPECT_EQ(it->frame(), (ui::Rect{95.0 * double(i), 0, 95, 30}));
            // An empty expected title stands for an item whose label shows no text, not for a
            // localized empty key.
            EXPECT_EQ(it->chooseLabel->text(), c.titles[i].empty() ? "" : localizedString(c.titles[i]));
            EXPECT_EQ(it->chooseLabel->font().size, c.fontSize);
            // Only the first item starts selected.
            EXPECT_EQ(it->chooseBtn->isSelected(), i == 0);
        }
    }
    // Checks that QuickPayment has a non-empty localization, so the title comparisons above cannot
    // pass only because every lookup comes back empty.
    EXPECT_FALSE(localizedString("QuickPayment").empty());
}

TEST(ChooseViewTest, TapSelectsAndReportsTheIndexEvenWhenAlreadySelected) {
    ui::testing::UiTestScope scope;
    auto form = std::make_shared<Form>();
    // Three items at origin (20, 300); the row has to be in the window for the driver's taps to
    // reach its buttons.
    auto row = ChooseView::creatChooseViewWithOriginX(20, 300, form, 3);
    scope.window()->addSubview(row);
    auto& d = scope.driver();
    ASSERT_TRUE(d.tap(item(row, 1)->chooseBtn));
    ASSERT_TRUE(d.tap(item(row, 0)->chooseBtn));
    ASSERT_TRUE(d.tap(item(row, 0)->chooseBtn));
    ASSERT_EQ(form->chosen.size(), 3u);
    // The reported index is the item's one-based tag: tapping the second item reports 2.
    EXPECT_EQ(form->chosen[0], std::make_pair(item(row, 1).get(), 2));
    EXPECT_EQ(form->chosen[1], std::make_pair(item(row, 0).get(), 1));
    // The third tap lands on an item that is already selected, and it is still reported with index
    // 1.
    EXPECT_EQ(form->chosen[2].second, 1);
    // The row does not deselect: that is the delegate's part.
    EXPECT_TRUE(item(row, 0)->chooseBtn->isSelected());
    // Item 1 stays selected after item 0 is tapped, so two items now show as selected.
    EXPECT_TRUE(item(row, 1)->chooseBtn->isSelected());
    EXPECT_FALSE(item(row, 2)->chooseBtn->isSelected());
}

}  // namespace
}  // namespace app
