/*
 * Radio buttons that share one selection through a shared Group object, which holds weak pointers
 * to its members. create() gives each button a group of its own and connects its tap, through a
 * weak pointer, to tapped(). tapped() selects the button within its group and then sends
 * ValueChanged. setGroupButtons moves buttons out of their old groups into one new group. The
 * group queries and selection helpers all walk the live members in the order they joined.
 */
#include "platform/ui/RadioButton.h"

#include <algorithm>

#include "platform/ui/Canvas.h"

namespace platform::ui {

RadioButton::RadioButton(Rect frame, std::string title) : Button(frame, std::move(title)) {}

std::shared_ptr<RadioButton> RadioButton::create(Rect frame, std::string title) {
    auto b = std::make_shared<RadioButton>(frame, std::move(title));
    // A new button forms a one-member group.
    b->group_ = std::make_shared<Group>();
    b->group_->members.push_back(b);
    // Weak, so the button's own action does not keep the button alive.
    std::weak_ptr<RadioButton> weak = b;
    b->addAction(ControlEvent::TouchUpInside, [weak](Control&) {
        if (auto me = weak.lock()) me->tapped();
    });
    return b;
}

void RadioButton::setGroupButtons(const std::vector<std::shared_ptr<RadioButton>>& others) {
    auto group = std::make_shared<Group>();
    auto join = [&](const std::shared_ptr<RadioButton>& b) {
        if (!b) return;
        // A button already in the new group (this one passed in `others`, or a duplicate) is
        // skipped.
        for (auto& m : group->members)
            if (m.lock() == b) return;
        if (b->group_) {
            auto& old = b->group_->members;
            // Leaving the old group means that group's selection no longer sees this button.
            old.erase(std::remove_if(old.begin(), old.end(), [&](auto& w) { return w.lock() == b; }), old.end());
        }
        b->group_ = group;
        group->members.push_back(b);
    };
    // This button joins first, so it leads the new group's order.
    join(std::static_pointer_cast<RadioButton>(shared_from_this()));
    for (auto& b : others) join(b);
}

std::vector<std::shared_ptr<RadioButton>> RadioButton::groupButtons() const {
    std::vector<std::shared_ptr<RadioButton>> out;
    if (group_) {
        // Members that were released are skipped.
        for (auto& w : group_->members)
            if (auto b = w.lock()) out.push_back(b);
    }
    return out;
}

std::shared_ptr<RadioButton> RadioButton::selectedButton() const {
    for (auto& b : groupButtons())
        if (b->isSelected()) return b;
    return nullptr;
}

void RadioButton::selectInGroup() {
    // Every other member is deselected and this one is selected.
    for (auto& b : groupButtons()) b->setSelected(b.get() == this);
    // Needed for a button made by the constructor without a group, whose groupButtons() is empty.
    setSelected(true);
}

void RadioButton::deselectAllButtons() {
    for (auto& b : groupButtons()) b->setSelected(false);
    setSelected(false);
}

void RadioButton::draw(Canvas& canvas) const {
    // A button with images for its state draws as a plain Button.
    if (imageForState(state())) {
        Button::draw(canvas);
        return;
    }
    // The ring's side is the height, capped at 18.
    double side = std::min(bounds().height, 18.0);
    Rect ring{1, (bounds().height - side) / 2, side, side};
    Color tint = Color::hex("47a8ef");
    // A corner radius of half the side turns the square into a circle.
    canvas.strokeRect(ring, isSelected() ? tint : Color::gray(0.6), 1.5, side / 2);
    // The dot is inset a quarter of the side on each edge: on an 18-point ring, a 9-point dot.
    if (isSelected()) canvas.fillEllipse(ring.inset(side * 0.25, side * 0.25), tint);
    std::string title = currentTitle();
    if (!title.empty()) {
        // The title starts 6 points past the ring and takes the rest of the width, never a
        // negative width.
        Rect text{side + 6, 0, std::max(0.0, bounds().width - side - 6), bounds().height};
        canvas.text(title, text, titleFont(), titleColorForState(state()), TextAlignment::Left, 1);
    }
}

void RadioButton::tapped() {
    selectInGroup();
    // The event is sent after the group's selection has changed, so handlers see the new
    // selection.
    sendActionsForControlEvents(ControlEvent::ValueChanged);
}

}  // namespace platform::ui
