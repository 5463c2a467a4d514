/*
 * Implements the letter-and-symbol keyboard. Three 26-title pages map onto 26 character keys laid
 * out 10, 9 and 7 per row, with Shift, Delete, Alt, Space and Done around them. The current page
 * is tracked by `shifted_` and by the Alt key's title. Shift loads upper case until the next
 * character or space, Alt toggles between symbols and lower case, and any Alt press clears shift.
 * The class also overrides how editing ends and where the dismissing tap is installed.
 */
#include "app/controls/SafeStringKeyBoard.h"

#include "app/util/Common.h"
#include "platform/device/Sounds.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/ViewController.h"

namespace app {

namespace ui = platform::ui;

namespace {
constexpr const char* kAltTitle = "Alt";
constexpr const char* kLettersTitle = "a b c";
}  // namespace

// Titles follow the key order row by row: q to p, then a to l, then z to m.
const std::vector<std::string>& SafeStringKeyBoard::lowerCasePage() {
    static const std::vector<std::string> page = {"q", "w", "e", "r", "t", "y", "u", "i", "o", "p", "a", "s", "d",
                                                  "f", "g", "h", "j", "k", "l", "z", "x", "c", "v", "b", "n", "m"};
    return page;
}

const std::vector<std::string>& SafeStringKeyBoard::upperCasePage() {
    static const std::vector<std::string> page = {"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "A", "S", "D",
                                                  "F", "G", "H", "J", "K", "L", "Z", "X", "C", "V", "B", "N", "M"};
    return page;
}

const std::vector<std::string>& SafeStringKeyBoard::symbolPage() {
    static const std::vector<std::string> page = {"1", "2", "3", "4", "5", "6", "7",  "8", "9", "0", "-", "/", ":",
                                                  ";", "(", ")", "$", "&", "@", "\"", "<", ">", ".", ",", "?", "!"};
    return page;
}

SafeStringKeyBoard::SafeStringKeyBoard(ui::Rect frame) : CustomKeyBoard(frame) {}

std::shared_ptr<ui::Image> SafeStringKeyBoard::imageWithColor(const ui::Color& color) {
    return Common::createImageWithColor(color);
}

std::shared_ptr<SafeStringKeyBoard> SafeStringKeyBoard::init() {
    auto k = std::make_shared<SafeStringKeyBoard>(frameForOrientation());
    k->loadNib();
    k->shiftButton_->setCornerRadius(5);
    k->shiftButton_->setTitle("Shift");
    k->deleteButton_->setCornerRadius(5);
    k->deleteButton_->setTitle("Delete");
    k->altButton_->setTitle(kAltTitle);
    k->altButton_->setCornerRadius(5);
    k->returnButton_->setTitle("Done");
    k->returnButton_->setCornerRadius(5);
    k->returnButton_->setAdjustsTitleToFitWidth(true);
    k->loadCharactersWithArray(lowerCasePage());
    k->spaceButton_->setCornerRadius(5);
    k->spaceButton_->setBorder(0, ui::Color::clear());
    k->spaceButton_->setTitle("Space");
    // The size is read after `loadNib`, so the highlight image matches the space key's laid-out
    // frame.
    ui::Size size = k->spaceButton_->frame().size();
    auto colour = imageWithColor(keyColor());
    // When pressed, the space key shows a rounded image in the touched-key colour instead of the
    // default highlight.
    k->spaceButton_->setBackgroundImage(Common::createRoundedRectImage(*colour, size, 5), ui::ControlStateHighlighted);
    return k;
}

void SafeStringKeyBoard::loadNib() {
    double w = frame().width;
    // In portrait, keyW = 32 and h = 54; the rows start at x = 0, 16 and 48, Shift spans 0 to 48
    // and Delete spans 272 to 320.
    double h = frame().height / 4;
    double keyW = w / 10;
    auto key = [&](double x, int row, double width) { return ui::Rect{x + 1, row * h + 1, width - 2, h - 2}; };
    int index = 0;
    auto addRow = [&](int row, int count, double x0) {
        for (int i = 0; i < count; ++i) {
            // Keys are named charKey0 to charKey25 in the same order as the page titles.
            auto k = makeKey(key(x0 + i * keyW, row, keyW), "charKey" + std::to_string(index++));
            k->setUserInteractionEnabled(false);
            characterKeys_.push_back(k);
        }
    };
    addRow(0, 10, 0);
    addRow(1, 9, keyW / 2);
    addRow(2, 7, keyW * 1.5);
    shiftButton_ = makeKey(key(0, 2, keyW * 1.5), "shiftButton");
    deleteButton_ = makeKey(key(keyW * 8.5, 2, keyW * 1.5), "deleteButton");
    altButton_ = makeKey(key(0, 3, keyW * 2.5), "altButton");
    spaceButton_ = makeKey(key(keyW * 2.5, 3, keyW * 5), "spaceButton");
    returnButton_ = makeKey(key(keyW * 7.5, 3, keyW * 2.5), "returnButton");
    for (auto& b : {shiftButton_, deleteButton_, altButton_, returnButton_}) {
        b->setBackgroundColor(ui::Color::rgb(172, 179, 190));
        b->setTitleFont(ui::Font::system(13));
    }
    spaceButton_->setTitleFont(ui::Font::system(15));
    auto self = std::static_pointer_cast<SafeStringKeyBoard>(shared_from_this());
    shiftButton_->addTarget(self, &SafeStringKeyBoard::shiftPressed, ui::ControlEvent::TouchUpInside);
    altButton_->addTarget(self, &SafeStringKeyBoard::altPressed, ui::ControlEvent::TouchUpInside);
    spaceButton_->addTarget(self, &SafeStringKeyBoard::spacePressed, ui::ControlEvent::TouchUpInside);
    deleteButton_->addTarget<CustomKeyBoard>(self, &CustomKeyBoard::deletePressed, ui::ControlEvent::TouchUpInside);
    returnButton_->addTarget<CustomKeyBoard>(self, &CustomKeyBoard::returnPressed, ui::ControlEvent::TouchUpInside);
}

void SafeStringKeyBoard::shiftPressed(ui::Control&) {
    platform::device::Sounds::playInputClick();
    // Pressing Shift again while shifted does nothing; only `unShift` or Alt brings back lower
    // case.
    if (shifted_) return;
    shiftButton_->setBackgroundImage(ui::Image::named("glow.png"));
    loadCharactersWithArray(upperCasePage());
    // Shifting from the symbol page resets Alt's title, so the next Alt press goes to symbols.
    altButton_->setTitle(kAltTitle);
    shifted_ = true;
}

void SafeStringKeyBoard::unShift() {
    if (!shifted_) return;
    shiftButton_->setBackgroundImage(nullptr);
    loadCharactersWithArray(lowerCasePage());
    shifted_ = false;
}

void SafeStringKeyBoard::characterPressed(ui::Button& key) {
    insert(keyText(key));
    // Shift lasts for exactly one character.
    if (shifted_) unShift();
    postChange();
}

void SafeStringKeyBoard::spacePressed(ui::Control&) {
    platform::device::Sounds::playInputClick();
    insert(" ");
    if (shifted_) unShift();
    postChange();
}

void SafeStringKeyBoard::altPressed(ui::Control&) {
    platform::device::Sounds::playInputClick();
    shiftButton_->setBackgroundImage(nullptr);
    shifted_ = false;
    // Alt's own title decides the page: "Alt" switches to symbols, and any other title switches
    // back to lower case.
    if (altButton_->titleForState(ui::ControlStateNormal) == kAltTitle) {
        loadCharactersWithArray(symbolPage());
        altButton_->setTitle(kLettersTitle);
    } else {
        loadCharactersWithArray(lowerCasePage());
        altButton_->setTitle(kAltTitle);
    }
}

void SafeStringKeyBoard::remove() {
    auto input = textView();
    // Unlike the base version, this resigns without checking that the input is first responder.
    if (auto* in = dynamic_cast<ui::TextInput*>(input.get())) in->resignFirstResponder();
}

void SafeStringKeyBoard::setSuperViewClickRemove() {
    auto input = textView();
    // The walk goes through the whole chain, so each controller's view gets its own tap and `tap_`
    // keeps the last one; if none is found, `tap_` stays null and a later move tries again.
    for (auto v = input ? input->superview() : nullptr; v; v = v->superview()) {
        if (auto vc = v->viewController()) {
            tap_ = makeDismissTap();
            vc->view()->addGestureRecognizer(tap_);
        }
    }
}

}  // namespace app
