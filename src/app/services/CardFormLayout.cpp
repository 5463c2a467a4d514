/*
 * Builds the shared pieces of the bank-card order forms and adds each to the parent it is given.
 * Caption rows are white strips 50 points high: the field or choice sits from x 100 to 15 points
 * short of the right edge. The pay-type control and the speed picker are wired to the caller's
 * callback or source before being added.
 */
#include "app/services/CardFormLayout.h"

#include "app/account/AccountSupport.h"
#include "app/controls/NumberKeyBoard.h"

namespace app::services {

namespace ui = platform::ui;

namespace {

// Shared by the field and choice rows: it adds the white strip to `parent` before returning it, so
// the caller only adds the right-hand control.
std::shared_ptr<ui::View> addCaptionRow(ui::View& parent, double y, const std::string& caption) {
    auto row = std::make_shared<ui::View>(ui::Rect{0, y, parent.frame().width, 50});
    row->setBackgroundColor(ui::Color::white());
    row->addSubview(makeLabel({15, 15, 80, 20}, caption, 15, ui::Color::hex("333333")));
    parent.addSubview(row);
    return row;
}

}  // namespace

std::shared_ptr<ui::TextField> addCaptionedField(ui::View& parent, double y, const std::string& caption,
                                                 const std::string& name, const std::string& placeholder) {
    auto row = addCaptionRow(parent, y, caption);
    // The field fills the strip from x 100 to 15 points short of the right edge; on a
    // 375-point-wide parent it is 260 wide and the full 50 high.
    auto field = std::make_shared<ui::TextField>(ui::Rect{100, 0, parent.frame().width - 115, 50});
    field->setName(name);
    field->setFont(ui::Font::system(15));
    field->setPlaceholder(placeholder);
    row->addSubview(field);
    return field;
}

std::shared_ptr<ui::Button> addCaptionedChoice(ui::View& parent, double y, const std::string& caption,
                                               const std::string& title, const std::string& name) {
    auto row = addCaptionRow(parent, y, caption);
    auto button = makeButton({100, 0, parent.frame().width - 115, 50}, title, name, ui::Color::clear(),
                             ui::Color::hex("333333"), 0);
    button->setContentAlignment(ui::TextAlignment::Left);
    button->setTitleFont(ui::Font::system(15));
    row->addSubview(button);
    return button;
}

void useNumberKeypad(const std::shared_ptr<ui::TextField>& field) {
    auto keypad = NumberKeyBoard::init();
    // The keypad is told which field to type into before it becomes that field's input view.
    keypad->setTextView(field);
    field->setInputView(keypad);
    // The keyboard, where one is attached, types what the keypad's keys do.
    field->setKeyboardType(ui::KeyboardType::DecimalPad);
}

std::shared_ptr<ui::SegmentedControl> addPayTypeSegment(ui::View& parent, ui::Rect frame,
                                                        std::function<void(ui::SegmentedControl&)> changed) {
    // Left to right: quick pay, card, account.
    auto segment = ui::SegmentedControl::create({"快捷支付", "刷卡支付", "账户支付"}, frame);
    segment->setName("payTypeSeg");
    // Index 1 is the middle title, so card payment starts chosen; `changed` runs only on later
    // value changes.
    segment->setSelectedSegmentIndex(1);
    // The action receives the generic control; it is the segment itself, so the cast back hands
    // the caller the segmented control it registered.
    segment->addAction(ui::ControlEvent::ValueChanged, [changed = std::move(changed)](ui::Control& c) {
        changed(static_cast<ui::SegmentedControl&>(c));
    });
    parent.addSubview(segment);
    return segment;
}

std::shared_ptr<ui::PickerView> addSpeedPicker(ui::View& parent, const std::shared_ptr<SpeedPickerSource>& source) {
    const ui::Rect bounds = parent.frame();
    // Pinned to the foot of the parent using the picker's default height, taking the parent's full
    // width.
    auto picker = std::make_shared<ui::PickerView>(
        ui::Rect{0, bounds.height - ui::PickerView::kDefaultHeight, bounds.width, ui::PickerView::kDefaultHeight});
    picker->setName("speedPicker");
    picker->setBackgroundColor(ui::Color::white());
    // The one source object answers both roles, giving the rows' titles and hearing the chosen
    // row.
    picker->setDataSource(source);
    picker->setDelegate(source);
    picker->reloadAllComponents();
    picker->setHidden(true);
    parent.addSubview(picker);
    return picker;
}

}  // namespace app::services
