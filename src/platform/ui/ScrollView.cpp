/*
 * Scrolls a clipped view by moving its content offset: directly, to bring a rect into view, or
 * through a finger drag made of a begin, any number of moves and an end. Every offset change goes
 * through setContentOffset, which tells the delegate first and then the observers. While bouncing,
 * a drag may leave the offset outside the content, and endDragging clamps it back into the range
 * dragBy uses when not bouncing.
 */
#include "platform/ui/ScrollView.h"

#include <algorithm>

namespace platform::ui {

ScrollView::ScrollView(Rect frame) : View(frame) { setClipsToBounds(true); }

void ScrollView::setContentOffset(Point p, bool) {
    offset_ = p;
    if (auto d = scrollDelegate()) d->scrollViewDidScroll(*this);
    notify(ScrollEvent::Scrolled);
}

void ScrollView::scrollRectToVisible(const Rect& r, bool animated) {
    Point o = offset_;
    Rect b = bounds();
    // Per axis, the offset first moves just far enough for the rect's far edge to show, then back
    // to its near edge if that left view. With 100 visible, a rect at 150 of length 30 gives 80;
    // one at 20 of length 200 gives 120, then 20.
    auto fit = [](double offset, double start, double length, double visible) {
        if (start + length > offset + visible) offset = start + length - visible;
        return std::min(offset, start);
    };
    o.x = fit(o.x, r.x, r.width, b.width);
    o.y = fit(o.y, r.y, r.height, b.height);
    // A rect already in view sends no scroll events.
    if (o.x != offset_.x || o.y != offset_.y) setContentOffset(o, animated);
}

void ScrollView::setContentSize(const Size& s) {
    bool changed = s != contentSize_;
    contentSize_ = s;
    // Setting the same size again notifies no one.
    if (changed) notify(ScrollEvent::ContentSizeChanged);
}

void ScrollView::drag(double dx, double dy) {
    beginDragging();
    dragBy(dx, dy);
    endDragging();
}

void ScrollView::dragBy(double dx, double dy) {
    if (!scrollEnabled_) return;
    // The content follows the finger, so a drag of +dx lowers the offset by dx.
    Point p{offset_.x - dx, offset_.y - dy};
    // Content 500 high in a 300-point frame with a top inset of 20 gives maxY = 520 - 300 - 20 =
    // 200, a range of -20 to 200.
    double maxX = std::max(0.0, contentSize_.width + inset_.left + inset_.right - frame().width) - inset_.left;
    double maxY = std::max(0.0, contentSize_.height + inset_.top + inset_.bottom - frame().height) - inset_.top;
    if (!bounces_) {
        p.x = std::clamp(p.x, -inset_.left, std::max(-inset_.left, maxX));
        p.y = std::clamp(p.y, -inset_.top, std::max(-inset_.top, maxY));
    }
    setContentOffset(p);
}

void ScrollView::endDragging() {
    // A lift with no drag in progress does nothing.
    if (!dragging_) return;
    dragging_ = false;
    if (auto d = scrollDelegate()) d->scrollViewDidEndDragging(*this, false);
    // Observers hear of the end while the offset may still be overscrolled, before the settle
    // below.
    notify(ScrollEvent::EndedDragging);
    // Released: settle back inside the content (insets may have changed on the way).
    double maxX = std::max(0.0, contentSize_.width + inset_.left + inset_.right - frame().width) - inset_.left;
    double maxY = std::max(0.0, contentSize_.height + inset_.top + inset_.bottom - frame().height) - inset_.top;
    Point settled{std::clamp(offset_.x, -inset_.left, std::max(-inset_.left, maxX)),
                  std::clamp(offset_.y, -inset_.top, std::max(-inset_.top, maxY))};
    if (settled != offset_) setContentOffset(settled);
}

int ScrollView::addObserver(Observer observer) {
    // Ids start at 1 and are never reused.
    int id = nextObserver_++;
    observers_.emplace_back(id, std::move(observer));
    return id;
}

void ScrollView::removeObserver(int id) {
    observers_.erase(std::remove_if(observers_.begin(), observers_.end(), [id](auto& o) { return o.first == id; }),
                     observers_.end());
}

void ScrollView::notify(ScrollEvent e) {
    // Keeps the view alive while observers run, in case one drops its last owner.
    auto keep = weak_from_this().lock();
    auto observers = observers_;  // an observer may remove itself
    // An observer removed mid-loop still gets this event.
    for (auto& [id, o] : observers) o(*this, e);
}

}  // namespace platform::ui
