/*
 * Implements the view tree's geometry, ownership and timed moves. A frame lies in the superview's
 * content coordinates, and the conversions rotate around the frame's centre, with whole quarter
 * turns computed exactly. They chain through each superview's content origin up to the window, or
 * down from it. A superview holds its subviews by shared_ptr while each child keeps a raw back
 * pointer, so adding and removing update both sides, and removal tells the window while the view
 * is still attached. A timed move only records a start frame, begin and duration: the frame
 * changes at once, and presentationFrame interpolates between the two.
 */
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Canvas.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Window.h"

namespace platform::ui {

namespace {

// Exact for whole quarter turns, so turned frames land on whole points.
std::pair<double, double> cosSin(double angle) {
    // Near a whole number of quarter turns the table gives exact values: π gives quarters 2, so
    // the result is (-1, 0) rather than a sine of about 1.2e-16. The double fmod maps negative
    // turns into 0..3: -1 gives fmod -1, plus 4 is 3, so q is 3 and the result is (0, -1).
    double quarters = angle / (M_PI / 2);
    if (std::fabs(quarters - std::round(quarters)) < 1e-12) {
        static constexpr double kCos[] = {1, 0, -1, 0}, kSin[] = {0, 1, 0, -1};
        int q = static_cast<int>(std::fmod(std::fmod(std::round(quarters), 4.0) + 4.0, 4.0));
        return {kCos[q], kSin[q]};
    }
    // Any other angle uses the library functions, with their rounding.
    return {std::cos(angle), std::sin(angle)};
}

}  // namespace

View::View(Rect frame) : frame_(frame) {}

View::~View() {
    // Children that are still held elsewhere must not keep pointing at this view once it is
    // destroyed.
    for (auto& v : subviews_) v->superview_ = nullptr;
}

void View::setFrame(const Rect& frame) {
    // Only a change of size lays the view out again; a frame that only moves keeps its bounds, so
    // the subviews keep their places.
    bool resized = frame.width != frame_.width || frame.height != frame_.height;
    frame_ = frame;
    if (resized) {
        didChangeSize();
        layoutSubviews();
    }
}

void View::setRotation(double radians) {
    bool turned = isQuarterTurned();
    rotation_ = radians;
    // Bounds change only when the parity of quarter turns flips and the frame is not square: a
    // 100×50 frame turned π/2 gets bounds of 50×100.
    if (turned != isQuarterTurned() && frame_.width != frame_.height) {
        didChangeSize();
        layoutSubviews();
    }
}

bool View::isQuarterTurned() const {
    // The fabs makes -π/2 count as turned, the same as π/2.
    double quarters = std::round(appliedRotation() / (M_PI / 2));
    return std::fmod(std::fabs(quarters), 2.0) == 1.0;
}

double View::appliedRotation() const {
    double quarters = rotation_ / (M_PI / 2);
    double nearest = std::round(quarters);
    // The tolerance is compared in radians, so an angle within it of a quarter turn snaps to that
    // turn exactly.
    return std::fabs(quarters - nearest) * (M_PI / 2) < kTurnTolerance ? nearest * (M_PI / 2) : rotation_;
}

Point View::convertToSuperview(Point p) const {
    Rect b = bounds();
    // The point is taken as an offset from the bounds' centre, rotated, then added to the frame's
    // centre. A 100×50 frame at the origin turned π/2 has bounds of 50×100, and bounds point (0,0)
    // gives dx -25 and dy -50, landing at (100,0), the frame's top-right corner.
    double dx = p.x - b.width / 2, dy = p.y - b.height / 2;
    Point c = frame_.center();
    auto [cs, sn] = cosSin(appliedRotation());
    return {c.x + dx * cs - dy * sn, c.y + dx * sn + dy * cs};
}

Point View::convertFromSuperview(Point p) const {
    Rect b = bounds();
    Point c = frame_.center();
    double dx = p.x - c.x, dy = p.y - c.y;
    auto [cs, sn] = cosSin(appliedRotation());
    // The inverse rotation (the transposed matrix) is applied around the same centres.
    return {dx * cs + dy * sn + b.width / 2, -dx * sn + dy * cs + b.height / 2};
}

Point View::convertPointToWindow(Point p) const {
    const View* v = this;
    // Each step moves the point into the superview's content, then subtracts that superview's
    // content origin to reach its bounds.
    while (v->superview_) {
        p = v->convertToSuperview(p);
        Point o = v->superview_->contentOrigin();
        p = {p.x - o.x, p.y - o.y};
        v = v->superview_;
    }
    // The window is the frame of reference; a root that is not a window sits at its frame.
    return dynamic_cast<const Window*>(v) ? p : v->convertToSuperview(p);
}

Point View::convertPointFromWindow(Point p) const {
    // The chain runs from this view to the root; it is walked root first, in the reverse order of
    // convertPointToWindow.
    std::vector<const View*> chain;
    for (const View* v = this; v; v = v->superview_) chain.push_back(v);
    const View* root = chain.back();
    if (!dynamic_cast<const Window*>(root)) p = root->convertFromSuperview(p);
    // The root is skipped here because it was handled above; each view down the chain adds its
    // superview's content origin back before rotating in.
    for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it) {
        Point o = (*it)->superview_->contentOrigin();
        p = (*it)->convertFromSuperview({p.x + o.x, p.y + o.y});
    }
    return p;
}

Rect View::convertRectToWindow(const Rect& r) const {
    // All four corners are converted so that a rotated rectangle stays covered: under a 45° turn
    // the box comes out larger than `r`.
    Point corners[] = {{r.x, r.y}, {r.maxX(), r.y}, {r.x, r.maxY()}, {r.maxX(), r.maxY()}};
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (Point c : corners) {
        Point w = convertPointToWindow(c);
        minX = std::min(minX, w.x);
        minY = std::min(minY, w.y);
        maxX = std::max(maxX, w.x);
        maxY = std::max(maxY, w.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

void View::animateFrameFrom(const Rect& from, Duration duration, AnimationOptions options) {
    // A zero or negative duration cancels a running move instead of recording one that is already
    // over.
    if (duration <= Duration::zero()) {
        move_.reset();
        return;
    }
    move_ = Move{from, now(), duration, options};
}

void View::addPushTransition(TransitionSubtype subtype, Duration duration, AnimationOptions options) {
    // The start frame is the end frame shifted by its own width or height: FromRight starts at x +
    // width and slides back to the frame.
    Rect from = frame_;
    switch (subtype) {
        case TransitionSubtype::FromRight:
            from.x += frame_.width;
            break;
        case TransitionSubtype::FromLeft:
            from.x -= frame_.width;
            break;
        case TransitionSubtype::FromTop:
            from.y -= frame_.height;
            break;
        case TransitionSubtype::FromBottom:
            from.y += frame_.height;
            break;
    }
    animateFrameFrom(from, duration, options);
}

// A `t` before the move began also counts as moving, so a touch made earlier is judged against a
// move that started after it.
bool View::isMoving(Instant t) const { return move_ && t < move_->begin + move_->duration; }

std::optional<Instant> View::moveEnd(Instant t) const {
    if (!isMoving(t)) return std::nullopt;
    return move_->begin + move_->duration;
}

Rect View::presentationFrame(Instant t) const {
    if (!isMoving(t)) return frame_;
    // f is clamped at 0, so a `t` before the start draws at `from`; isMoving keeps it below 1.
    // Moving from x 300 to x 0 over 400 ms, at 100 ms f is 0.25 and x is 225.
    double f = std::chrono::duration<double>(std::max(Duration::zero(), t - move_->begin)).count() /
               std::chrono::duration<double>(move_->duration).count();
    auto mix = [f](double a, double b) { return a + (b - a) * f; };
    const Rect& a = move_->from;
    return {mix(a.x, frame_.x), mix(a.y, frame_.y), mix(a.width, frame_.width), mix(a.height, frame_.height)};
}

void View::setCenter(Point c) {
    setFrame({c.x - frame_.width / 2, c.y - frame_.height / 2, frame_.width, frame_.height});
}

void View::addSubview(const std::shared_ptr<View>& view) { insertSubview(view, subviews_.size()); }

void View::insertSubview(const std::shared_ptr<View>& view, std::size_t index) {
    // A null view, the view itself, or one of its ancestors is refused; the last would make a
    // cycle.
    if (!view || view.get() == this || isDescendantOf(*view)) return;
    auto keep = view;  // the old superview may hold the last reference
    if (View* old = view->superview_) {
        auto& s = old->subviews_;
        s.erase(std::remove(s.begin(), s.end(), view), s.end());
    }
    // An index past the end appends, which puts the view on top.
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), keep);
    keep->superview_ = this;
    keep->didMoveToSuperview();
}

void View::removeFromSuperview() {
    View* parent = superview_;
    if (!parent) return;
    // The window is told first, while window() can still reach it through the superview chain.
    if (auto* w = window()) w->viewWillLeaveWindow(*this);
    auto& s = parent->subviews_;
    auto it = std::find_if(s.begin(), s.end(), [this](auto& v) { return v.get() == this; });
    superview_ = nullptr;
    if (it == s.end()) return;
    // Keeps the view alive until didMoveToSuperview returns.
    auto keep = *it;  // the superview may hold the last reference
    s.erase(it);
    didMoveToSuperview();
}

void View::bringSubviewToFront(const View& view) {
    // The end of the list is drawn last, so it sits on top.
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& v) { return v.get() == &view; });
    if (it == subviews_.end()) return;
    auto v = *it;
    subviews_.erase(it);
    subviews_.push_back(v);
}

void View::sendSubviewToBack(const View& view) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& v) { return v.get() == &view; });
    if (it == subviews_.end()) return;
    auto v = *it;
    subviews_.erase(it);
    subviews_.insert(subviews_.begin(), v);
}

bool View::isDescendantOf(const View& ancestor) const {
    for (const View* p = superview_; p; p = p->superview_) {
        if (p == &ancestor) return true;
    }
    return false;
}

std::shared_ptr<View> View::viewWithTag(int tag) {
    return findView<View>(shared_from_this(), [tag](const View& v) { return v.tag() == tag; });
}

std::shared_ptr<View> View::viewNamed(const std::string& name) {
    return findView<View>(shared_from_this(), [&](const View& v) { return v.name() == name; });
}

Window* View::window() {
    View* v = this;
    while (v->superview_) v = v->superview_;
    return dynamic_cast<Window*>(v);
}

bool View::isVisible() const {
    const View* v = this;
    while (true) {
        // An alpha at or below 0.01 counts as not shown.
        if (v->hidden_ || v->alpha_ <= 0.01) return false;
        auto p = v->superview();
        // A tree whose root is not a window is never visible.
        if (!p) return dynamic_cast<const Window*>(v) != nullptr;
        if (auto* w = dynamic_cast<const Window*>(p.get()); w && w->isCovered(*v)) return false;
        v = p.get();
    }
}

std::shared_ptr<ViewController> View::owningViewController() const {
    for (auto v = std::const_pointer_cast<View>(shared_from_this()); v; v = v->superview()) {
        if (auto vc = v->viewController()) return vc;
    }
    return nullptr;
}

void View::layoutIfNeeded() {
    layoutSubviews();
    // Works on a copy of the list, so layout may add or remove subviews while it runs.
    auto children = subviews_;  // layout may rearrange the tree
    for (auto& c : children) c->layoutIfNeeded();
}

bool View::endEditing(bool force) {
    auto* w = window();
    if (!w) return false;
    auto responder = w->firstResponder();
    if (!responder) return false;
    // Only a first responder that is this view or lies inside it is asked to resign; `force` makes
    // the result true even when it refuses.
    if (responder.get() != this && !responder->isDescendantOf(*this)) return false;
    return responder->resignFirstResponder() || force;
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& g) {
    if (!g) return;
    // The recognizer points back weakly, because the view holds it strongly.
    g->view_ = weak_from_this();
    gestures_.push_back(g);
}

void View::draw(Canvas&) const {}

void forEachView(const std::shared_ptr<View>& root, const std::function<void(const std::shared_ptr<View>&)>& fn) {
    if (!root) return;
    fn(root);
    // The children are copied, so `fn` may change the tree during the walk.
    auto children = root->subviews();
    for (auto& c : children) forEachView(c, fn);
}

}  // namespace platform::ui
