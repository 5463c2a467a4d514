/*
 * Lays out segments as buttons of equal width across the frame, with a one-point divider between
 * neighbours. create() wires each button's tap to selectSegmentByUser with its index. Selecting,
 * by tap or by code, stores the index and restyles every segment; only a tap that changes the
 * selection sends ValueChanged.
 */
#include "platform/ui/SegmentedControl.h"

#include "platform/ui/Button.h"

namespace platform::ui {

std::shared_ptr<SegmentedControl> SegmentedControl::create(const std::vector<std::string>& items, Rect frame) {
    auto c = std::make_shared<SegmentedControl>(frame);
    for (const auto& title : items) c->appendSegment(title);
    std::weak_ptr<SegmentedControl> weak = c;
    for (std::size_t i = 0; i < c->segments_.size(); ++i) {
        // Each action keeps its own index and only a weak reference to the control that owns the
        // button.
        c->segments_[i]->addAction(ControlEvent::TouchUpInside, [weak, i](Control&) {
            if (auto me = weak.lock()) me->selectSegmentByUser(static_cast<int>(i));
        });
    }
    c->restyle();
    c->layoutSubviews();
    return c;
}

SegmentedControl::SegmentedControl(Rect frame) : Control(frame) {
    setCornerRadius(4);
    setClipsToBounds(true);
    setBorder(1, tint_);
}

void SegmentedControl::appendSegment(const std::string& title) {
    auto b = std::make_shared<Button>(Rect{}, title);
    // Named from the count before adding, so the first is "segment0".
    b->setName("segment" + std::to_string(segments_.size()));
    b->setTitleFont(font_);
    b->setAdjustsTitleToFitWidth(true);
    segments_.push_back(b);
    addSubview(b);
    // Dividers go only between segments, one fewer than segments, which layoutSubviews indexes by.
    if (segments_.size() > 1) {
        auto d = std::make_shared<View>();
        d->setUserInteractionEnabled(false);
        dividers_.push_back(d);
        addSubview(d);
    }
}

std::string SegmentedControl::titleForSegment(std::size_t index) const {
    return index < segments_.size() ? segments_[index]->titleForState(ControlStateNormal) : std::string();
}

void SegmentedControl::setTitle(const std::string& title, std::size_t index) {
    if (index < segments_.size()) segments_[index]->setTitle(title);
}

void SegmentedControl::setSelectedSegmentIndex(int index) {
    // An index below 0 or at or past the count falls back to kNoSegment.
    selected_ = index >= 0 && static_cast<std::size_t>(index) < segments_.size() ? index : kNoSegment;
    restyle();
}

bool SegmentedControl::selectSegmentByUser(int index) {
    if (!isEnabled() || index < 0 || static_cast<std::size_t>(index) >= segments_.size()) return false;
    // Tapping the already selected segment succeeds but sends nothing.
    if (index == selected_) return true;
    setSelectedSegmentIndex(index);
    sendActionsForControlEvents(ControlEvent::ValueChanged);
    return true;
}

void SegmentedControl::setTintColor(const Color& c) {
    tint_ = c;
    setBorder(1, c);
    restyle();
}

void SegmentedControl::setTitleFont(const Font& f) {
    font_ = f;
    for (auto& b : segments_) b->setTitleFont(f);
}

void SegmentedControl::restyle() {
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        bool on = static_cast<int>(i) == selected_;
        segments_[i]->setSelected(on);
        segments_[i]->setBackgroundColor(on ? tint_ : Color::clear());
        segments_[i]->setTitleColor(on ? Color::white() : tint_);
        // Keeps the title white for whichever state the selected button reports.
        segments_[i]->setTitleColor(Color::white(), ControlStateSelected);
    }
    for (auto& d : dividers_) d->setBackgroundColor(tint_);
}

void SegmentedControl::layoutSubviews() {
    if (segments_.empty()) return;
    // 300 points over 3 segments gives widths of 100 and dividers at 99.5 and 199.5, each centred
    // on a boundary.
    double w = frame().width / static_cast<double>(segments_.size());
    double h = frame().height;
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        segments_[i]->setFrame({w * static_cast<double>(i), 0, w, h});
        if (i > 0) dividers_[i - 1]->setFrame({w * static_cast<double>(i) - 0.5, 0, 1, h});
    }
}

}  // namespace platform::ui
