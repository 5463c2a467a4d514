/*
 * Lays out a first-run guide's pages side by side with only the current one visible, puts page
 * dots and a skip button over them, and turns pages on horizontal swipes. Showing adds the guide
 * to a view and fades it in with a one-shot timer. Hiding sets hiding_, replaces that timer with a
 * fade-out timer and then calls finish(), which removes the guide and tells the delegate. The
 * hiding_ and finished_ flags stop a second hide, a fade-in that fires after hiding began, and new
 * touches during the fade-out.
 */
#include "platform/ui/IntroPager.h"

#include <cmath>

#include "platform/core/RunLoop.h"
#include "platform/core/Timer.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TouchInput.h"

namespace platform::ui {

namespace {

// A horizontal swipe turns the page once the finger has gone a quarter of the width.
constexpr double kSwipeFraction = 0.25;
// Each dot is 7 points square with 9 points between dots, and its top edge sits 30 points above
// the guide's bottom edge.
constexpr double kDotSize = 7;
constexpr double kDotGap = 9;
constexpr double kDotsFromBottom = 30;

}  // namespace

// Pages go in first, then the dots, then the skip button, so the dots and the button are added
// above every page. Pages without a name are named introPage followed by their index.
std::shared_ptr<IntroPager> IntroPager::create(Rect frame, std::vector<std::shared_ptr<View>> pages) {
    auto p = std::make_shared<IntroPager>(frame);
    p->pages_ = std::move(pages);
    for (std::size_t i = 0; i < p->pages_.size(); ++i) {
        p->pages_[i]->setName(p->pages_[i]->name().empty() ? "introPage" + std::to_string(i) : p->pages_[i]->name());
        p->addSubview(p->pages_[i]);
    }
    // The dots lie over every page.
    for (std::size_t i = 0; i < p->pages_.size(); ++i) {
        auto dot = std::make_shared<View>();
        dot->setName("introDot" + std::to_string(i));
        dot->setUserInteractionEnabled(false);
        dot->setCornerRadius(kDotSize / 2);
        p->dots_.push_back(dot);
        p->addSubview(dot);
    }
    p->skip_ = std::make_shared<Button>(Rect{}, "Skip");
    p->skip_->setName("introSkip");
    p->skip_->setTitleColor(Color::white());
    p->skip_->setTitleFont(Font::system(15));
    // The skip action holds the guide weakly: the guide owns skip_, so a strong capture would form
    // a cycle.
    std::weak_ptr<IntroPager> weak = p;
    p->skip_->addAction(ControlEvent::TouchUpInside, [weak](Control&) {
        if (auto me = weak.lock()) me->hideWithFadeOutDuration(kFadeOutDuration);
    });
    p->addSubview(p->skip_);
    // Sets every frame at once, so the guide is laid out before it is shown.
    p->layoutSubviews();
    return p;
}

std::shared_ptr<View> IntroPager::imagePage(Rect frame, std::shared_ptr<const Image> image) {
    // Only the frame's size is used, because layoutSubviews places each page.
    return std::make_shared<ImageView>(Rect{0, 0, frame.width, frame.height}, std::move(image));
}

IntroPager::IntroPager(Rect frame) : View(frame) {
    setClipsToBounds(true);
    setBackgroundColor(Color::black());
}

// The animated flag is ignored, so the page changes at once.
void IntroPager::scrollToPage(std::size_t index, bool) {
    if (index >= pages_.size()) return;
    current_ = index;
    layoutSubviews();
}

void IntroPager::layoutSubviews() {
    // The guide covers the view it is shown in, whatever size that takes.
    if (auto s = superview(); s && frame() != s->bounds()) setFrame(s->bounds());
    double w = frame().width;
    double h = frame().height;
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        // With a width of 320 and current page 1, page 0 sits at x -320, page 1 at 0 and page 2 at
        // 320.
        double offset = (static_cast<double>(i) - static_cast<double>(current_)) * w;
        pages_[i]->setFrame({offset, 0, w, h});
        pages_[i]->setHidden(i != current_);
    }
    // For three dots the row is 3 × 7 + 2 × 9 = 39 points wide, so on a 320-wide guide it starts
    // at x 140.5.
    double rowWidth = static_cast<double>(dots_.size()) * kDotSize +
                      static_cast<double>(dots_.empty() ? 0 : dots_.size() - 1) * kDotGap;
    double x = (w - rowWidth) / 2;
    for (std::size_t i = 0; i < dots_.size(); ++i) {
        dots_[i]->setFrame({x, h - kDotsFromBottom, kDotSize, kDotSize});
        dots_[i]->setBackgroundColor(i == current_ ? Color::white() : Color::gray(1.0, 0.4));
        x += kDotSize + kDotGap;
    }
    // The skip button is 70 × 40, with its right edge 10 points in from the guide's right edge and
    // its top 46 points above the bottom.
    if (skip_) skip_->setFrame({w - 80, h - kDotsFromBottom - 16, 70, 40});
}

void IntroPager::showInView(const std::shared_ptr<View>& view, Duration duration) {
    if (!view) return;
    setFrame(view->bounds());
    view->addSubview(shared_from_this());
    layoutSubviews();
    // A zero or negative duration shows the guide opaque at once, without a timer.
    if (duration <= Duration::zero()) {
        setAlpha(1);
        return;
    }
    // Headless, a fade is its two ends: clear while it runs, opaque when it is done.
    setAlpha(0);
    std::weak_ptr<View> weak = weak_from_this();
    // This one-shot timer holds the guide weakly. It leaves the alpha alone if hiding has already
    // begun.
    fade_ = Timer::scheduled(RunLoop::main(), duration, false, [weak](Timer&) {
        auto me = std::static_pointer_cast<IntroPager>(weak.lock());
        if (me && !me->hiding_) me->setAlpha(1);
    });
}

void IntroPager::hideWithFadeOutDuration(Duration duration) {
    // Later calls are ignored once a hide is under way or done.
    if (hiding_ || finished_) return;
    hiding_ = true;
    // A click that ends the guide (its skip button, a button on its last page) takes the rest of
    // its double click with it: the guide fades out under the second click, then is gone.
    panelStartsWayOut(*this);
    // Stops a pending fade-in, so it cannot set the alpha back to 1 during the fade-out.
    if (fade_) fade_->invalidate();
    if (duration <= Duration::zero()) {
        finish();
        return;
    }
    std::weak_ptr<View> weak = weak_from_this();
    fade_ = Timer::scheduled(RunLoop::main(), duration, false, [weak](Timer&) {
        if (auto me = std::static_pointer_cast<IntroPager>(weak.lock())) me->finish();
    });
}

void IntroPager::finish() {
    if (finished_) return;
    finished_ = true;
    // Keeps the guide alive through removeFromSuperview, which may drop its last other owner,
    // until the delegate has been told.
    auto keep = std::static_pointer_cast<IntroPager>(shared_from_this());
    setAlpha(0);
    removeFromSuperview();
    if (auto d = delegate()) d->introDidFinish(*this);
}

bool IntroPager::touchesBegan(Point location) {
    // Touches are refused during the fade-out and when there are no pages.
    if (hiding_ || pages_.empty()) return false;
    touching_ = true;
    touchStart_ = touchLast_ = location;
    return true;
}

void IntroPager::touchesMoved(Point location) {
    if (touching_) touchLast_ = location;
}

void IntroPager::touchesEnded(Point location) {
    if (!touching_) return;
    touching_ = false;
    touchLast_ = location;
    double dx = touchLast_.x - touchStart_.x;
    // On a 320-wide guide the finger must travel at least 80 points; shorter moves do nothing.
    if (std::abs(dx) < frame().width * kSwipeFraction) return;
    // A leftward swipe (negative dx) moves forward. A rightward one moves back, and does nothing
    // on the first page.
    if (dx < 0) {
        // Past the last page the guide is done.
        if (current_ + 1 >= pages_.size()) {
            hideWithFadeOutDuration(kFadeOutDuration);
        } else {
            scrollToPage(current_ + 1);
        }
    } else if (current_ > 0) {
        scrollToPage(current_ - 1);
    }
}

}  // namespace platform::ui
