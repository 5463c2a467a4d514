// A grouped radio button: a button that a tap selects, deselecting the others of its group;
// each selection by a tap sends ValueChanged. A button without a group is a group of its own.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/Button.h"

namespace platform::ui {

class RadioButton : public Button {
  public:
    // Radio buttons are made through create(), which connects the tap.
    static std::shared_ptr<RadioButton> create(Rect frame = {}, std::string title = {});

    std::string kind() const override { return "RadioButton"; }

    // Puts this button and `others` in one group (each leaves the group it was in).
    void setGroupButtons(const std::vector<std::shared_ptr<RadioButton>>& others);
    // The buttons of this button's group, this one included, in the order they joined.
    std::vector<std::shared_ptr<RadioButton>> groupButtons() const;
    // The selected button of the group, if any.
    std::shared_ptr<RadioButton> selectedButton() const;
    // Selects this button and deselects the rest of the group (no event: code, not a tap).
    void selectInGroup();
    void deselectAllButtons();

    // Without images of its own a radio button draws a ring, with a dot while selected, left of
    // its title.
    void draw(Canvas& canvas) const override;

    explicit RadioButton(Rect frame = {}, std::string title = {});

  private:
    struct Group {
        std::vector<std::weak_ptr<RadioButton>> members;
    };
    void tapped();

    std::shared_ptr<Group> group_;
};

}  // namespace platform::ui
