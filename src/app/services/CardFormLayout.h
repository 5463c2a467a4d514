// The parts the bank-card order forms (the transfer to a card and the credit-card repayment)
// lay out alike: white rows with a caption and a field or a choice, the pay-type control, and
// the speed picker with its source.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace app {

// The speed picker of the card forms: one wheel of two rows, real time (row 0) and regular
// (row 1).
class SpeedPickerSource : public platform::ui::PickerViewDataSource, public platform::ui::PickerViewDelegate {
  public:
    using Chosen = std::function<void(std::size_t row)>;
    SpeedPickerSource(std::vector<std::string> titles, Chosen chosen)
        : titles_(std::move(titles)), chosen_(std::move(chosen)) {}
    std::size_t numberOfRows(platform::ui::PickerView&, std::size_t) override { return titles_.size(); }
    std::string titleForRow(platform::ui::PickerView&, std::size_t row, std::size_t) override {
        return row < titles_.size() ? titles_[row] : std::string();
    }
    void didSelectRow(platform::ui::PickerView&, std::size_t row, std::size_t) override {
        if (chosen_) chosen_(row);
    }

  private:
    std::vector<std::string> titles_;
    Chosen chosen_;
};

namespace services {

// A white row at `y` across `parent`: the caption on the left, a text field named `name` on the
// right.
std::shared_ptr<platform::ui::TextField> addCaptionedField(platform::ui::View& parent, double y,
                                                           const std::string& caption, const std::string& name,
                                                           const std::string& placeholder);
// The same row with a button titled `title` in the field's place, for a choice made elsewhere.
std::shared_ptr<platform::ui::Button> addCaptionedChoice(platform::ui::View& parent, double y,
                                                         const std::string& caption, const std::string& title,
                                                         const std::string& name);
// Typing into `field` opens the in-app number keypad; the keyboard types its keys (digits, point).
void useNumberKeypad(const std::shared_ptr<platform::ui::TextField>& field);
// The pay-type control in `frame`: quick pay, card and account, card chosen; `changed` hears
// each change.
std::shared_ptr<platform::ui::SegmentedControl> addPayTypeSegment(
    platform::ui::View& parent, platform::ui::Rect frame, std::function<void(platform::ui::SegmentedControl&)> changed);
// The speed picker across the foot of `parent`, hidden until the speed is to be chosen.
std::shared_ptr<platform::ui::PickerView> addSpeedPicker(platform::ui::View& parent,
                                                         const std::shared_ptr<SpeedPickerSource>& source);

}  // namespace services
}  // namespace app
