// The digit keypad and the letter keyboard on a screen: binding, touch-down typing, the
// change notifications, Done and the dismissing tap, the sizes and the letter pages.
#include <typeinfo>

#include <gtest/gtest.h>

#include "app/controls/NumberKeyBoard.h"
#include "app/controls/SafeStringKeyBoard.h"
#include "app/controls/SmallControls.h"
#include "platform/device/DeviceInfo.h"
#include "platform/device/Sounds.h"
#include "platform/events/NotificationCenter.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTestScope.h"

namespace app {
namespace {

namespace ui = platform::ui;
using platform::events::NotificationCenter;

// A screen with an amount field, a second field, a button and a label, inside a navigation
// controller.
class KeyBoardTest : public ::testing::Test {
  protected:
    // Resets the sound counter so each test counts input clicks from zero. Builds a screen with
    // four named views that the driver later finds by name, puts it inside a navigation controller
    // that becomes the window's root, and watches the text-change notification, recording each one
    // as "name=text".
    void SetUp() override {
        platform::device::Sounds::reset();
        screen_ = std::make_shared<ui::ViewController>();
        auto& v = screen_->view();
        field_ = add<ui::TextField>({20, 100, 200, 40}, "amountField");
        other_ = add<ui::TextField>({20, 150, 200, 40}, "otherField");
        button_ = add<ui::Button>({20, 200, 100, 40}, "plainButton");
        button_->setTitle("OK");
        auto label = add<ui::Label>({20, 250, 200, 40}, "plainLabel");
        label->setText("金额");
        (void)v;
        nav_ = std::make_shared<ui::NavigationController>(screen_);
        ui_.window()->setRootViewController(nav_);
        // The returned token is kept in changes_ for as long as the fixture lives.
        changes_ = NotificationCenter::defaultCenter().addObserver(
            ui::kTextFieldTextDidChangeNotification, [this](const platform::events::Notification& n) {
                // any_cast on a pointer gives null when the object is of another type, so such a
                // notification is recorded as "?" and not thrown.
                auto* f = std::any_cast<std::shared_ptr<ui::TextField>>(&n.object);
                posted_.push_back(f ? (*f)->name() + "=" + (*f)->text() : "?");
            });
    }

    // Creates a T with the frame, names it and adds it to the screen's view, which puts it where
    // driver lookups by name can find it.
    template <class T>
    std::shared_ptr<T> add(ui::Rect frame, const std::string& name) {
        auto v = std::make_shared<T>(frame);
        v->setName(name);
        screen_->view()->addSubview(v);
        return v;
    }

    // Binds a keypad to the amount field and starts editing it.
    std::shared_ptr<NumberKeyBoard> bindKeypad() {
        auto keypad = NumberKeyBoard::init();
        // The keypad is bound before editing starts, so becoming first responder shows this keypad
        // as the field's input view.
        keypad->setTextView(field_);
        EXPECT_TRUE(field_->becomeFirstResponder());
        return keypad;
    }

    // Puts a finger on the key titled `title` and lifts it.
    bool press(CustomKeyBoard& keyboard, const std::string& title) {
        // Taps the first key whose normal-state title matches. It returns false when no key has
        // that title, so the caller's ASSERT fails.
        for (auto& key : keyboard.characterKeys()) {
            if (key->titleForState(ui::ControlStateNormal) != title) continue;
            return driver().tap(key);
        }
        return false;
    }
    // Puts a finger on the key that shows `key` on the lower-case or the symbol page.
    bool pressPlace(CustomKeyBoard& keyboard, const std::string& key) {
        // A place is an index: the lower-case page is searched first, then the symbol page, and
        // the key at the found index is tapped whatever the keyboard shows there now.
        for (auto* page : {&SafeStringKeyBoard::lowerCasePage(), &SafeStringKeyBoard::symbolPage()}) {
            for (std::size_t i = 0; i < page->size(); ++i)
                if ((*page)[i] == key) return driver().tap(keyboard.characterKeys().at(i));
        }
        return false;
    }

    ui::testing::UiDriver& driver() { return ui_.driver(); }

    // ui_ is declared first, so it is built before the screen and views below and destroyed after
    // them.
    ui::testing::UiTestScope ui_;
    std::shared_ptr<ui::ViewController> screen_;
    std::shared_ptr<ui::NavigationController> nav_;
    std::shared_ptr<ui::TextField> field_;
    std::shared_ptr<ui::TextField> other_;
    std::shared_ptr<ui::Button> button_;
    platform::events::ObserverToken changes_;
    std::vector<std::string> posted_;
};

TEST_F(KeyBoardTest, KeysTypeOnTouchDownWithOneNotificationEach) {
    auto keypad = bindKeypad();
    EXPECT_EQ(field_->inputView(), keypad);
    EXPECT_EQ(ui_.window()->shownInputView(), keypad);
    // The keypad's top sits 216 points above the window's bottom, which is its portrait height.
    EXPECT_EQ(keypad->frame().y, ui_.window()->frame().height - 216);

    // Each key types on touch-down and posts one notification, so four keys give four entries,
    // each with the text so far.
    for (const char* key : {"1", ".", "5", "."}) ASSERT_TRUE(press(*keypad, key)) << key;
    // The keypad does not filter: a second point is typed like any other key.
    EXPECT_EQ(field_->text(), "1.5.");
    EXPECT_EQ(posted_,
              (std::vector<std::string>{"amountField=1", "amountField=1.", "amountField=1.5", "amountField=1.5."}));
    // Typing keys play no input click; delete and Done each add one, so the count goes to 1 and
    // then to 2.
    EXPECT_EQ(platform::device::Sounds::inputClicks(), 0);

    ASSERT_TRUE(driver().tap(keypad->deleteButton()));
    EXPECT_EQ(field_->text(), "1.5");
    // Delete removes the last character and posts once more.
    EXPECT_EQ(posted_.size(), 5u);
    EXPECT_EQ(platform::device::Sounds::inputClicks(), 1);

    // Done: the field stops editing, the keypad goes, one notification.
    ASSERT_TRUE(driver().tap(keypad->returnButton()));
    EXPECT_FALSE(field_->isFirstResponder());
    EXPECT_FALSE(ui_.window()->shownInputView());
    // Done also posts, which makes six notifications in all.
    EXPECT_EQ(posted_.size(), 6u);
    EXPECT_EQ(platform::device::Sounds::inputClicks(), 2);
}

// Deleting from an empty field leaves it empty, yet one notification with the empty text is still
// posted.
TEST_F(KeyBoardTest, DeleteOnAnEmptyFieldStillPosts) {
    auto keypad = bindKeypad();
    ASSERT_TRUE(driver().tap(keypad->deleteButton()));
    EXPECT_EQ(field_->text(), "");
    EXPECT_EQ(posted_, std::vector<std::string>{"amountField="});
}

TEST_F(KeyBoardTest, TouchHighlightsTheKeyUntilLiftedAndBetweenKeysTypesNothing) {
    auto keypad = bindKeypad();
    // Index 6 holds the "7" key, as the typed text below shows.
    auto seven = keypad->characterKeys()[6];
    ASSERT_TRUE(driver().touchDown(seven));
    // Touch-down both highlights the key with keyColor and types; lifting the finger only restores
    // the white background.
    EXPECT_EQ(seven->backgroundColor(), CustomKeyBoard::keyColor());
    EXPECT_EQ(field_->text(), "7");
    driver().touchUp();
    EXPECT_EQ(seven->backgroundColor(), ui::Color::white());

    // The one-point gap between "1" and "2".
    ui::Rect one = keypad->characterKeys()[0]->frameInWindow();
    // Half a point past the right edge of "1", at its vertical centre, is in the gap between keys.
    // No key lights up, nothing is typed, and the notification count stays at the single one from
    // "7".
    ASSERT_TRUE(driver().touchDown(ui::Point{one.maxX() + 0.5, one.center().y}));
    for (auto& key : keypad->characterKeys()) EXPECT_EQ(key->backgroundColor(), ui::Color::white());
    driver().touchUp();
    EXPECT_EQ(field_->text(), "7");
    EXPECT_EQ(posted_.size(), 1u);
}

TEST_F(KeyBoardTest, DottedCircleIsDroppedFromTheTitle) {
    auto keypad = bindKeypad();
    // Keys are pressed directly, with no touch. Only the first U+25CC in each title is dropped:
    // "◌a" types "a", "b◌" types "b", and "◌c◌" types "c◌".
    keypad->loadCharactersWithArray({"\u25CCa", "b\u25CC", "\u25CCc\u25CC", "d"});
    for (int i = 0; i < 4; ++i) keypad->characterPressed(*keypad->characterKeys()[i]);
    EXPECT_EQ(field_->text(), "abc\u25CCd");
}

TEST_F(KeyBoardTest, TapElsewhereDismissesExceptOnAButtonFieldOrBarOfExactlyThatClass) {
    auto keypad = bindKeypad();
    // Binding a field that lives inside a screen adds exactly one dismissing tap to that screen's
    // view.
    ASSERT_TRUE(keypad->tap());
    EXPECT_EQ(screen_->view()->gestureRecognizers().size(), 1u);

    // The filter is by exact class.
    auto sw = XYSwitch::initWithFrame({});
    auto textView = std::make_shared<ui::TextView>();
    auto bar = nav_->navigationBar();
    struct Case {
        ui::View* touched;
        bool receives;
    } cases[] = {{button_.get(), false}, {other_.get(), false},  {bar.get(), false},
                 {sw.get(), true},       {textView.get(), true}, {screen_->view().get(), true}};
    for (auto& c : cases) {
        SCOPED_TRACE(typeid(*c.touched).name());
        // A button, another text field and the navigation bar refuse the touch. The switch, the
        // text view and the bare view are not of exactly those classes, so the tap receives
        // touches on them.
        EXPECT_EQ(keypad->gestureRecognizerShouldReceiveTouch(*keypad->tap(), *c.touched), c.receives);
    }

    // Taps on a button, on another field or on the bar leave the keypad up.
    for (const char* name : {"plainButton", "otherField", "navigationBar"}) {
        ASSERT_TRUE(driver().find(name)) << name;
        // The result is not asserted, since a tap on the bar may not be handled as a hit; the
        // check that follows is that editing goes on.
        driver().tap(name);
        EXPECT_TRUE(field_->isFirstResponder()) << name;
    }
    ASSERT_TRUE(driver().tap("plainLabel"));
    // A tap on the label reaches the gesture, which ends editing and takes down the keypad.
    EXPECT_FALSE(field_->isFirstResponder());
    EXPECT_FALSE(ui_.window()->shownInputView());
    // The dismissal itself posts nothing.
    EXPECT_TRUE(posted_.empty());
}

// Both landscape orientations give 480 x 162. Every other orientation, including FaceUp, FaceDown
// and Unknown, gives 320 x 216, and both keyboards follow the same rule.
TEST_F(KeyBoardTest, SizeFollowsTheOrientationNotTheScreen) {
    using O = platform::device::DeviceOrientation;
    struct Case {
        O orientation;
        ui::Size size;
    } cases[] = {{O::LandscapeLeft, {480, 162}}, {O::LandscapeRight, {480, 162}},
                 {O::Portrait, {320, 216}},      {O::PortraitUpsideDown, {320, 216}},
                 {O::FaceUp, {320, 216}},        {O::FaceDown, {320, 216}},
                 {O::Unknown, {320, 216}}};
    for (auto& c : cases) {
        platform::device::DeviceInfo::Values values;
        values.orientation = c.orientation;
        // The scoped values replace the device's reported values for one loop pass, so the next
        // case starts from its own orientation.
        platform::device::ScopedDeviceValues scope(values);
        EXPECT_EQ(NumberKeyBoard::init()->frame().size(), c.size) << int(c.orientation);
        EXPECT_EQ(SafeStringKeyBoard::init()->frame().size(), c.size) << int(c.orientation);
    }
}

TEST_F(KeyBoardTest, OtherInputsAreKeptButNotTypedIntoAndNoOwnerMeansNoTap) {
    auto keypad = NumberKeyBoard::init();
    auto label = std::make_shared<ui::Label>();
    // A label can be bound and is kept, but pressing a key types nothing into it and posts
    // nothing.
    keypad->setTextView(label);
    EXPECT_EQ(keypad->textView(), label);
    keypad->characterPressed(*keypad->characterKeys()[0]);
    EXPECT_TRUE(posted_.empty());

    // A field outside any screen: no controller, no dismissing tap, ever.
    auto loose = std::make_shared<ui::TextField>();
    auto holder = std::make_shared<ui::View>();
    holder->addSubview(loose);
    keypad->setTextView(loose);
    ui_.window()->addSubview(keypad);
    EXPECT_FALSE(keypad->tap());
}

TEST_F(KeyBoardTest, LetterPagesFollowShiftAndAlt) {
    // The cases show the rules: shift capitalizes only the next letter, and space clears it; a
    // second shift still capitalizes only one letter; alt toggles between the letter and symbol
    // pages and clears a pending shift; shift on the symbol page returns to upper-case letters and
    // stays shifted.
    struct Case {
        const char* name;
        std::vector<std::string> steps;  // "shift", "alt", "space" or the key at a letter's (or symbol's) place
        const char* typed;
        const char* firstKey;  // the page shown at the end
        const char* altTitle;
        bool shifted;
    } cases[] = {
        {"shift then a, then a", {"shift", "a", "a"}, "Aa", "q", "Alt", false},
        {"shift then space", {"shift", "space"}, " ", "q", "Alt", false},
        {"shift twice then a", {"shift", "shift", "a", "b"}, "Ab", "q", "Alt", false},
        {"alt then 1 stays on symbols", {"alt", "1", "2"}, "12", "1", "a b c", false},
        {"alt twice is lower case", {"alt", "alt", "q"}, "q", "q", "Alt", false},
        {"shift on the symbols page", {"alt", "shift"}, "", "Q", "Alt", true},
        {"alt drops a pending shift", {"shift", "alt", "alt", "a"}, "a", "q", "Alt", false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case clears the text and makes a new keyboard, so no page or shift state carries
        // over from the case before.
        field_->setText({});
        auto keyboard = SafeStringKeyBoard::init();
        keyboard->setTextView(field_);
        ASSERT_TRUE(field_->becomeFirstResponder());
        for (auto& step : c.steps) {
            if (step == "shift") {
                ASSERT_TRUE(driver().tap(keyboard->shiftButton()));
            } else if (step == "alt") {
                ASSERT_TRUE(driver().tap(keyboard->altButton()));
            } else if (step == "space") {
                ASSERT_TRUE(driver().tap(keyboard->spaceButton()));
            } else {
                ASSERT_TRUE(pressPlace(*keyboard, step)) << step;
            }
        }
        EXPECT_EQ(field_->text(), c.typed);
        EXPECT_EQ(keyboard->characterKeys()[0]->titleForState(ui::ControlStateNormal), c.firstKey);
        EXPECT_EQ(keyboard->altButton()->titleForState(ui::ControlStateNormal), c.altTitle);
        EXPECT_EQ(keyboard->isShifted(), c.shifted);
        // Editing ends after each case, so the next case binds its keyboard to a field that is not
        // first responder.
        field_->resignFirstResponder(true);
    }
}

TEST_F(KeyBoardTest, LetterKeyboardTapsEveryScreenHoldingTheField) {
    // A child screen inside the screen: the field is in the child's view.
    auto child = std::make_shared<ui::ViewController>();
    // The child's view sits inside the screen's view, so the field has both the child and the
    // screen above it, with the navigation controller above those.
    screen_->addChildViewController(child);
    child->view()->setFrame({0, 300, 375, 200});
    screen_->view()->addSubview(child->view());
    auto field = std::make_shared<ui::TextField>(ui::Rect{10, 10, 200, 40});
    child->view()->addSubview(field);
    auto keyboard = SafeStringKeyBoard::init();
    keyboard->setTextView(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    // The child, the screen and the navigation controller holding them each get one.
    EXPECT_EQ(child->view()->gestureRecognizers().size(), 1u);
    EXPECT_EQ(screen_->view()->gestureRecognizers().size(), 1u);
    ASSERT_EQ(nav_->view()->gestureRecognizers().size(), 1u);
    // The keyboard's tap() is the recognizer on the navigation controller's view, even though the
    // child and the screen each have one too.
    EXPECT_EQ(keyboard->tap(), nav_->view()->gestureRecognizers()[0]);
    // Either tap dismisses it.
    ASSERT_TRUE(driver().tap("plainLabel"));
    EXPECT_FALSE(field->isFirstResponder());
}

}  // namespace
}  // namespace app
