#include "platform/ui/ScrollView.h"

#include <algorithm>

namespace platform::ui {

ScrollView::ScrollView(Rect frame) : View(frame) { setClipsToBounds(true); }

void ScrollView::setContentOffset(Point p, bool) {
    offset_ = p;
    if (auto d = scrollDelegate()) d->scrollViewDidScroll(*this);
}

void ScrollView::drag(double dx, double dy) {
    if (!scrollEnabled_) return;
    Point p{offset_.x - dx, offset_.y - dy};
    double maxX = std::max(0.0, contentSize_.width + inset_.left + inset_.right - frame().width) - inset_.left;
    double maxY = std::max(0.0, contentSize_.height + inset_.top + inset_.bottom - frame().height) - inset_.top;
    if (!bounces_) {
        p.x = std::clamp(p.x, -inset_.left, std::max(-inset_.left, maxX));
        p.y = std::clamp(p.y, -inset_.top, std::max(-inset_.top, maxY));
    }
    setContentOffset(p);
    if (auto d = scrollDelegate()) d->scrollViewDidEndDragging(*this, false);
    // Released: settle back inside the content.
    Point settled{std::clamp(offset_.x, -inset_.left, std::max(-inset_.left, maxX)),
                  std::clamp(offset_.y, -inset_.top, std::max(-inset_.top, maxY))};
    if (settled != offset_) setContentOffset(settled);
}

}  // namespace platform::ui
