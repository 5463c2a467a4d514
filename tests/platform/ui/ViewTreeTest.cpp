// The view tree, controls and text input, driven through the test driver.
#include <gtest/gtest.h>

#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextMetrics.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTestScope.h"

namespace platform::ui {
namespace {

using testing::UiTestScope;

// Views are built bottom-up and added to the window first, so every frame and visibility check
// below is made with all three views already on screen.
TEST(ViewTree, ReparentingTagsVisibilityAndCycles) {
    UiTestScope ui;
    auto a = std::make_shared<View>(Rect{10, 20, 100, 100});
    auto b = std::make_shared<View>(Rect{5, 5, 50, 50});
    auto c = std::make_shared<Label>(Rect{1, 2, 10, 10}, "x");
    c->setTag(7);
    ui.window()->addSubview(a);
    a->addSubview(b);
    b->addSubview(c);
    EXPECT_EQ(a->viewWithTag(7), c);
    // Each frame is relative to its superview, so the window frame adds the origins: x is 10 + 5 +
    // 1 = 16, y is 20 + 5 + 2 = 27, and the size stays 10 by 10.
    EXPECT_EQ(c->frameInWindow(), (Rect{16, 27, 10, 10}));
    EXPECT_TRUE(c->isVisible());
    b->setHidden(true);
    // Only b is hidden, yet c reports itself not visible: visibility depends on every ancestor,
    // not just on the view's own flag.
    EXPECT_FALSE(c->isVisible());
    b->setHidden(false);

    // c is already a descendant of a, so putting a under c would close a loop; the refusal leaves
    // a where it was, under the window.
    c->addSubview(a);  // would make a cycle: refused
    EXPECT_EQ(a->superview(), ui.window());
    a->addSubview(c);  // moves c from b to a, on top
    EXPECT_TRUE(b->subviews().empty());
    EXPECT_EQ(a->subviews().back(), c);
    c->removeFromSuperview();
    // Once detached from the window, c counts as not visible even though nothing in its chain is
    // hidden.
    EXPECT_FALSE(c->isVisible());
}

TEST(Controls, ButtonTitlesFallBackPerState) {
    Button b;
    b.setTitle("normal");
    // Only the normal and selected titles are set, so the two disabled rows check that a disabled
    // button falls back to the title of its selected or normal state.
    b.setTitle("selected", ControlStateSelected);
    struct Case {
        bool enabled, selected;
        const char* title;
    } cases[] = {
        {true, false, "normal"}, {true, true, "selected"}, {false, false, "normal"}, {false, true, "selected"}};
    for (auto& c : cases) {
        b.setEnabled(c.enabled);
        b.setSelected(c.selected);
        EXPECT_EQ(b.currentTitle(), c.title) << c.enabled << c.selected;
    }
}

TEST(Controls, TapsGoThroughHitTesting) {
    UiTestScope ui;
    auto root = ui.window();
    auto button = std::make_shared<Button>(Rect{10, 10, 100, 40}, "OK");
    int taps = 0;
    button->addAction(ControlEvent::TouchUpInside, [&](Control&) { ++taps; });
    root->addSubview(button);
    auto& d = ui.driver();

    // tapTitle finds the button by the title it shows and taps it; this is the first counted tap.
    EXPECT_TRUE(d.tapTitle("OK"));
    button->setEnabled(false);
    // A disabled button refuses the tap: the driver reports false and the action does not run.
    EXPECT_FALSE(d.tap(button));
    button->setEnabled(true);
    // A HUD over the view swallows touches until it goes.
    auto hud = ProgressHUD::showHUDAddedTo(root, true);
    EXPECT_FALSE(d.tap(button));
    ProgressHUD::hideHUDForView(root, true);
    // After the HUD is hidden the tap lands again; this is the second and last counted tap.
    EXPECT_TRUE(d.tap(button));
    // An image view takes taps only when interaction is enabled; its recogniser gets them.
    auto eye = std::make_shared<View>(Rect{200, 10, 30, 30});
    int eyeTaps = 0;
    eye->addGestureRecognizer(std::make_shared<GestureRecognizer>([&](GestureRecognizer&) { ++eyeTaps; }));
    root->addSubview(eye);
    EXPECT_TRUE(d.tap(eye));
    eye->setUserInteractionEnabled(false);
    EXPECT_FALSE(d.tap(eye));
    // The refused taps (disabled button, HUD in front, interaction off) add nothing, so only two
    // button taps and one recogniser tap are counted.
    EXPECT_EQ(taps, 2);
    EXPECT_EQ(eyeTaps, 1);
}

// Records every question and allows a change only if the field's UTF-16 length after it is at most
// 3: the current length, minus the replaced range, plus the new text. With the text "中a" (2
// units), inserting "😀" (2 units) gives 2 - 0 + 2 = 4 and is refused; inserting "b" gives 3 and is
// allowed.
struct LimitDelegate : TextFieldDelegate {
    std::vector<std::pair<TextRange, std::string>> asked;
    bool textFieldShouldChangeCharacters(TextField& f, TextRange r, const std::string& s) override {
        asked.emplace_back(r, s);
        return utf16Length(f.text()) - r.length + utf16Length(s) <= 3;
    }
};

TEST(TextInput, TypingAsksTheDelegateAndCountsUtf16) {
    UiTestScope ui;
    auto field = std::make_shared<TextField>(Rect{0, 100, 200, 30});
    field->setName("field");
    auto delegate = std::make_shared<LimitDelegate>();
    field->setDelegate(delegate);
    int changes = 0;
    field->addAction(ControlEvent::EditingChanged, [&](Control&) { ++changes; });
    ui.window()->addSubview(field);
    auto& d = ui.driver();

    // The driver types one character at a time and returns false because one of them was refused;
    // the characters after the refused one are still typed.
    EXPECT_FALSE(d.type("field", "中a😀b"));  // 😀 is two units and would make four: refused
    EXPECT_EQ(field->text(), "中ab");
    EXPECT_EQ(changes, 3);
    // The delegate is asked once per character, the refused one included.
    ASSERT_EQ(delegate->asked.size(), 4u);
    // The third question is the emoji: an insertion of length 0 at UTF-16 offset 2, which is just
    // after "中a".
    EXPECT_EQ(delegate->asked[2].first, (TextRange{2, 0}));
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_TRUE(d.clear("field"));
    EXPECT_EQ(field->text(), "");
    d.endEditing();
    EXPECT_FALSE(field->isFirstResponder());
    // Code sets text without asking.
    field->setText("12345");
    // setText skipped the delegate, so the text is five characters long even though the limit is
    // three.
    EXPECT_EQ(d.text("field"), "12345");
}

TEST(TextMetrics, Utf16HelpersNeverSplitAPair) {
    // The emoji is a surrogate pair, so the count is 1 + 2 + 1 = 4. A prefix of 2 units would cut
    // that pair in half, so it stops at "a".
    EXPECT_EQ(utf16Length("a😀中"), 4u);
    EXPECT_EQ(utf16Prefix("a😀中", 2), "a");
    EXPECT_EQ(utf16Prefix("a😀中", 3), "a😀");
    EXPECT_EQ(utf16Replace("13800138000x", {11, 1}, ""), "13800138000");
    // The start offset 5 lies past the length 3, so it is clamped to the end and "d" is appended.
    EXPECT_EQ(utf16Replace("abc", {5, 2}, "d"), "abcd");  // clamped
    // The literal is split in two so that the hex escape ends at "\xff" and does not swallow the
    // "a".
    EXPECT_EQ(codePoints("\xff"
                         "a")
                  .size(),
              2u);  // a bad byte decodes as one U+FFFD
}

// Acts as both the data source and the delegate; items is the model, and every row count and row
// text is read from it.
struct Rows : TableViewDataSource, TableViewDelegate {
    std::vector<std::string> items{"one", "two", "three"};
    std::vector<std::size_t> selected;
    std::size_t numberOfRows(TableView&, std::size_t) override { return items.size(); }
    // The cell comes from the factory the test registers under "cell".
    std::shared_ptr<TableViewCell> cellForRow(TableView& t, const IndexPath& ip) override {
        auto c = t.dequeueReusableCell("cell");
        c->textLabel()->setText(items[ip.row]);
        return c;
    }
    bool canEditRow(TableView&, const IndexPath&) override { return true; }
    // The row is erased from items before deleteRows is called, so the table's new row count,
    // taken from items.size(), already agrees with the deletion.
    void commitEditingStyle(TableView& t, EditingStyle, const IndexPath& ip) override {
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(ip.row));
        t.deleteRows({ip});
    }
    void didSelectRow(TableView&, const IndexPath& ip) override { selected.push_back(ip.row); }
};

TEST(TableView, RowsComeFromTheDataSourceAndTapsSelect) {
    UiTestScope ui;
    auto table = std::make_shared<TableView>(Rect{0, 0, 320, 400});
    auto rows = std::make_shared<Rows>();
    table->registerCell("cell", [] { return std::make_shared<TableViewCell>(CellStyle::Default, "cell"); });
    table->setDataSource(rows);
    table->setDelegate(rows);
    table->reloadData();
    ui.window()->addSubview(table);
    auto& d = ui.driver();

    // Three rows at 44 points each give a content height of 132.
    EXPECT_EQ(table->contentSize().height, 3 * 44.0);
    EXPECT_TRUE(d.tapTitle("two"));
    EXPECT_EQ(rows->selected, std::vector<std::size_t>{1});
    // Deleting as the user would goes through canEditRow and then commitEditingStyle, which
    // removes "one".
    EXPECT_TRUE(table->commitDeleteByUser({0, 0}));
    EXPECT_EQ(table->numberOfRows(0), 2u);
    EXPECT_EQ(table->cellForRow({0, 0})->textLabel()->text(), "two");
    // After the delete, no cell on screen shows "one".
    EXPECT_FALSE(d.findByTitle("one"));
}

}  // namespace
}  // namespace platform::ui
