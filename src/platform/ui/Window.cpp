/*
 * Holds the root view controller and the views of presented controllers as its own subviews,
 * answers which controller is on top, and keeps the first responder. When the first responder
 * changes, its custom input view is shown at the bottom and the window subview holding the field
 * is lifted so the keyboard does not cover it. The lift is recorded so layoutSubviews keeps that
 * screen offset and the next change puts it back first. Root controllers appear only while this is
 * the key window.
 */
#include "platform/ui/Window.h"

#include <algorithm>

#include "platform/ui/Application.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/TouchInput.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {

Window::Window(Rect frame) : View(frame) { setBackgroundColor(Color::black()); }

Window::~Window() = default;

void Window::setRootViewController(std::shared_ptr<ViewController> vc) {
    if (vc == root_) return;
    ScreenChange change;
    auto old = std::move(root_);
    // While the old root runs its disappear hooks, the window already reports no root.
    root_ = nullptr;
    if (old) {
        old->setAppearance(false, false);
        if (old->isViewLoaded()) old->view_->removeFromSuperview();
    }
    root_ = std::move(vc);
    if (!root_) return;
    auto& v = root_->view();
    v->setFrame(bounds());
    // Inserted at the back, so views of presented controllers stay above the root's.
    insertSubview(v, 0);
    // A window that is not key shows the view without appearance hooks; makeKeyAndVisible runs
    // them later.
    if (isKeyWindow()) root_->setAppearance(true, false);
}

void Window::makeKeyAndVisible() {
    setHidden(false);
    Application::shared().makeKey(std::static_pointer_cast<Window>(shared_from_this()));
    // Does nothing more when the root has already appeared.
    if (root_) root_->setAppearance(true, false);
}

bool Window::isKeyWindow() const { return Application::shared().keyWindow().get() == this; }

std::shared_ptr<ViewController> Window::topViewController() const {
    auto vc = root_;
    while (vc) {
        // At each step a presented controller wins over a container's shown child.
        if (auto p = vc->presentedViewController()) {
            vc = p;
        } else if (auto c = vc->contentViewController()) {
            vc = c;
        } else {
            break;
        }
    }
    return vc;
}

bool Window::isCovered(const View& child) const {
    const auto& s = subviews();
    // Checks subviews from the last added back to `child`; only views of full-screen presentations
    // count, so over-full-screen ones and hidden views never cover.
    for (auto it = s.rbegin(); it != s.rend(); ++it) {
        if (it->get() == &child) return false;
        if ((*it)->isHidden()) continue;
        auto vc = (*it)->viewController();
        if (vc && vc->presentingViewController() &&
            vc->modalPresentationStyle() == ModalPresentationStyle::FullScreen) {
            return true;
        }
    }
    return false;
}

void Window::layoutSubviews() {
    // Root and presented views fill the window (the lifted one, lifted).
    auto lifted = lifted_.lock();
    for (auto& v : subviews()) {
        if (!v->viewController()) continue;
        Rect f = bounds();
        if (v == lifted) f.y -= keyboardLift_;
        v->setFrame(f);
    }
}

void Window::setFirstResponder(const std::shared_ptr<TextInput>& r) {
    firstResponder_ = r;
    updateInputView();
    updateKeyboardLift();
}

void Window::updateInputView() {
    auto r = firstResponder();
    auto wanted = r ? r->inputView() : nullptr;
    auto shown = inputView_.lock();
    if (shown == wanted) return;
    inputView_.reset();
    // Removed only while still a subview here; one moved elsewhere is left where it is.
    if (shown && shown->superview().get() == this) shown->removeFromSuperview();
    if (!wanted) return;
    // At the bottom of the window, at the input view's own size.
    Rect f = wanted->frame();
    wanted->setFrame({0, bounds().height - f.height, f.width, f.height});
    addSubview(wanted);
    inputView_ = wanted;
}

void Window::updateKeyboardLift() {
    // The previous lift is undone before a new one is computed, so lifts never add up.
    if (auto v = lifted_.lock()) {
        Rect f = v->frame();
        f.y += keyboardLift_;
        v->setFrame(f);
    }
    lifted_.reset();
    keyboardLift_ = 0;
    auto r = firstResponder();
    if (!r || !Application::shared().isKeyboardAvoidanceEnabled()) return;
    // The window's own subview that holds the field: the screen to lift.
    std::shared_ptr<View> screen = r;
    while (screen && screen->superview().get() != this) screen = screen->superview();
    if (!screen) return;
    double keyboard = r->inputView() ? r->inputView()->frame().height : kKeyboardHeight;
    Rect field = r->frameInWindow();
    // Example: window 480 high, keyboard 216, field at y 300 and 30 high: 300 + 30 + 10 - (480 -
    // 216) = 76, and min(76, 300) lifts the screen by 76 points.
    double overlap = field.y + field.height + kKeyboardGap - (bounds().height - keyboard);
    // Never so far that the field leaves the top of the window.
    double lift = std::min(overlap, field.y);
    if (lift <= 0) return;
    Rect f = screen->frame();
    f.y -= lift;
    screen->setFrame(f);
    lifted_ = screen;
    keyboardLift_ = lift;
}

void Window::viewWillLeaveWindow(View& view) {
    viewLeavingWindow(*this, view);
    auto r = firstResponder();
    // The leaving view itself, or any view inside it, stops editing before it leaves the window.
    if (r && (r.get() == &view || r->isDescendantOf(view))) r->resignFirstResponder(true);
}

}  // namespace platform::ui
