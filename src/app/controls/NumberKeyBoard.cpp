/*
 * Builds the digit keypad. `init` sizes it by orientation and lays out the keys through `loadNib`,
 * then titles Delete, Done and the eleven character keys in `loadNib`'s order. Touches on
 * character keys are handled by `CustomKeyBoard::touchesBegan`, while Delete and Done call the
 * shared handlers.
 */
#include "app/controls/NumberKeyBoard.h"

namespace app {

namespace ui = platform::ui;

NumberKeyBoard::NumberKeyBoard(ui::Rect frame) : CustomKeyBoard(frame) {}

std::shared_ptr<NumberKeyBoard> NumberKeyBoard::init() {
    auto k = std::make_shared<NumberKeyBoard>(frameForOrientation());
    k->loadNib();
    k->deleteButton_->setCornerRadius(5);
    k->deleteButton_->setTitle("Delete");
    k->returnButton_->setTitle("Done");
    k->returnButton_->setCornerRadius(5);
    k->loadCharactersWithArray({"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "."});
    return k;
}

void NumberKeyBoard::loadNib() {
    // Four rows of four cells with a one-point gap: 1 2 3 | 4 5 6 | 7 8 9 | . and a wide 0;
    // Delete over the top two rows and Done over the bottom two on the right.
    double w = frame().width / 4;
    double h = frame().height / 4;
    auto cell = [&](int col, int row, int cols, int rows) {
        return ui::Rect{col * w + 1, row * h + 1, cols * w - 2, rows * h - 2};
    };
    static const char* const kNames[] = {"key1", "key2", "key3", "key4", "key5",    "key6",
                                         "key7", "key8", "key9", "key0", "keyPoint"};
    // Column is `i % 3` and row is `i / 3`: for example, key7 (i = 6) lands in column 0, row 2.
    for (int i = 0; i < 9; ++i) characterKeys_.push_back(makeKey(cell(i % 3, i / 3, 1, 1), kNames[i]));
    // The wide 0 is pushed before the point so that the title list's "0" (index 9) and "." (index
    // 10) line up with the keys.
    characterKeys_.push_back(makeKey(cell(1, 3, 2, 1), kNames[9]));
    characterKeys_.push_back(makeKey(cell(0, 3, 1, 1), kNames[10]));
    // With touches disabled, presses fall through to the keyboard's `touchesBegan`, which types on
    // the touch's beginning.
    for (auto& key : characterKeys_) key->setUserInteractionEnabled(false);
    deleteButton_ = makeKey(cell(3, 0, 1, 2), "deleteButton");
    returnButton_ = makeKey(cell(3, 2, 1, 2), "returnButton");
    for (auto& b : {deleteButton_, returnButton_}) {
        b->setBackgroundColor(ui::Color::rgb(172, 179, 190));
        b->setTitleFont(ui::Font::system(17));
    }
    returnButton_->setAdjustsTitleToFitWidth(true);
    // `shared_from_this` needs the object to be owned by a `shared_ptr` already, so `loadNib` can
    // only run after `make_shared` in `init`.
    auto self = std::static_pointer_cast<NumberKeyBoard>(shared_from_this());
    deleteButton_->addTarget<CustomKeyBoard>(self, &CustomKeyBoard::deletePressed, ui::ControlEvent::TouchUpInside);
    returnButton_->addTarget<CustomKeyBoard>(self, &CustomKeyBoard::returnPressed, ui::ControlEvent::TouchUpInside);
}

}  // namespace app
