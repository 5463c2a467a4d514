// Where a tap goes when recognisers sit above what was touched, grouped radio buttons, and
// the custom keyboard a field shows while it edits.
#include <gtest/gtest.h>

#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/RadioButton.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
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

}  // namespace
}  // namespace platform::ui
