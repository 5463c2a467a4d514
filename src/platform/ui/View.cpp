#include "platform/ui/View.h"

#include <algorithm>

#include "platform/ui/Canvas.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Window.h"

namespace platform::ui {

View::View(Rect frame) : frame_(frame) {}

View::~View() {
    for (auto& v : subviews_) v->superview_ = nullptr;
}

void View::setFrame(const Rect& frame) {
    bool resized = frame.width != frame_.width || frame.height != frame_.height;
    frame_ = frame;
    if (resized) {
        didChangeSize();
        layoutSubviews();
    }
}

void View::setCenter(Point c) {
    setFrame({c.x - frame_.width / 2, c.y - frame_.height / 2, frame_.width, frame_.height});
}

void View::addSubview(const std::shared_ptr<View>& view) { insertSubview(view, subviews_.size()); }

void View::insertSubview(const std::shared_ptr<View>& view, std::size_t index) {
    if (!view || view.get() == this || isDescendantOf(*view)) return;
    auto keep = view;  // the old superview may hold the last reference
    if (View* old = view->superview_) {
        auto& s = old->subviews_;
        s.erase(std::remove(s.begin(), s.end(), view), s.end());
    }
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), keep);
    keep->superview_ = this;
    keep->didMoveToSuperview();
}

void View::removeFromSuperview() {
    View* parent = superview_;
    if (!parent) return;
    if (auto* w = window()) w->viewWillLeaveWindow(*this);
    auto& s = parent->subviews_;
    auto it = std::find_if(s.begin(), s.end(), [this](auto& v) { return v.get() == this; });
    superview_ = nullptr;
    if (it == s.end()) return;
    auto keep = *it;  // the superview may hold the last reference
    s.erase(it);
    didMoveToSuperview();
}

void View::bringSubviewToFront(const View& view) {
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
        if (v->hidden_ || v->alpha_ <= 0.01) return false;
        auto p = v->superview();
        if (!p) return dynamic_cast<const Window*>(v) != nullptr;
        if (auto* w = dynamic_cast<const Window*>(p.get()); w && w->isCovered(*v)) return false;
        v = p.get();
    }
}

Rect View::frameInWindow() const {
    Rect r = frame_;
    for (auto p = superview(); p; p = p->superview()) {
        Point o = p->contentOrigin();
        r.x += p->frame_.x - o.x;
        r.y += p->frame_.y - o.y;
        if (dynamic_cast<const Window*>(p.get())) {
            r.x -= p->frame_.x;
            r.y -= p->frame_.y;
        }
    }
    return r;
}

std::shared_ptr<ViewController> View::owningViewController() const {
    for (auto v = std::const_pointer_cast<View>(shared_from_this()); v; v = v->superview()) {
        if (auto vc = v->viewController()) return vc;
    }
    return nullptr;
}

void View::layoutIfNeeded() {
    layoutSubviews();
    auto children = subviews_;  // layout may rearrange the tree
    for (auto& c : children) c->layoutIfNeeded();
}

bool View::endEditing(bool force) {
    auto* w = window();
    if (!w) return false;
    auto responder = w->firstResponder();
    if (!responder) return false;
    if (responder.get() != this && !responder->isDescendantOf(*this)) return false;
    return responder->resignFirstResponder() || force;
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& g) {
    if (!g) return;
    g->view_ = weak_from_this();
    gestures_.push_back(g);
}

void View::draw(Canvas&) const {}

void forEachView(const std::shared_ptr<View>& root, const std::function<void(const std::shared_ptr<View>&)>& fn) {
    if (!root) return;
    fn(root);
    auto children = root->subviews();
    for (auto& c : children) forEachView(c, fn);
}

}  // namespace platform::ui
