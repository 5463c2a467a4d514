/*
 * Runs one screen's controller: its view is created on first request, its appear and disappear
 * hooks run once per change of state, and it can contain children and present other controllers
 * modally. A child's parent is a raw pointer while the parent owns the child through its children
 * list, so both sides are kept in step here and in the destructor. Presentation state lives on the
 * outermost container: the presenting and presented calls first climb to that host. Segues are
 * stored by identifier and build their destination only when performed, then push it on a
 * navigation controller or present it.
 */
#include "platform/ui/ViewController.h"

#include <algorithm>

#include "platform/ui/Application.h"
#include "platform/ui/Control.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"

namespace platform::ui {

ViewController::ViewController() = default;
ViewController::~ViewController() {
    // Children may outlive this controller through other owners; their raw parent pointer must not
    // dangle.
    for (auto& c : children_) c->parent_ = nullptr;
}

const std::shared_ptr<View>& ViewController::view() {
    // A view is made once; later calls return the same one until setView replaces it.
    if (!view_) {
        loadView();
        // An overriding loadView that sets no view still leaves the controller with one, so
        // viewDidLoad always sees a view.
        if (!view_) setView(std::make_shared<View>(Application::shared().screenBounds()));
        viewDidLoad();
    }
    return view_;
}

void ViewController::setView(std::shared_ptr<View> view) {
    // The old view must stop reporting this controller as its owner before the new view takes the
    // place.
    if (view_) view_->viewController_.reset();
    view_ = std::move(view);
    if (view_) view_->viewController_ = weak_from_this();
}

void ViewController::loadView() {
    auto v = std::make_shared<View>(Application::shared().screenBounds());
    v->setBackgroundColor(Color::white());
    setView(v);
}

void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child) {
    // Adding a controller to itself, or to the parent it already has, would duplicate it in the
    // children list.
    if (!child || child.get() == this || child->parent_ == this) return;
    // A controller has at most one parent, so it leaves any previous one first.
    child->removeFromParentViewController();
    children_.push_back(child);
    child->parent_ = this;
}

void ViewController::removeFromParentViewController() {
    if (!parent_) return;
    auto& c = parent_->children_;
    // Cleared before the search so that the parent link is gone even when the list no longer holds
    // this controller.
    parent_ = nullptr;
    auto it = std::find_if(c.begin(), c.end(), [this](auto& x) { return x.get() == this; });
    if (it == c.end()) return;
    // Erasing may destroy this very object while its method runs; the copy keeps it alive until
    // the function returns.
    auto keep = *it;  // the parent may hold the last reference
    c.erase(it);
}

std::shared_ptr<NavigationController> ViewController::navigationController() const {
    // The search starts at the parent, so a navigation controller asking for its own gets an
    // enclosing one, not itself.
    for (auto p = parentViewController(); p; p = p->parentViewController()) {
        if (auto nav = std::dynamic_pointer_cast<NavigationController>(p)) return nav;
    }
    return nullptr;
}

std::shared_ptr<TabBarController> ViewController::tabBarController() const {
    for (auto p = parentViewController(); p; p = p->parentViewController()) {
        if (auto tab = std::dynamic_pointer_cast<TabBarController>(p)) return tab;
    }
    return nullptr;
}

std::shared_ptr<ViewController> ViewController::presentedViewController() const {
    auto host = std::const_pointer_cast<ViewController>(shared_from_this());
    while (auto p = host->parentViewController()) host = p;
    return host->presented_;
}

std::shared_ptr<ViewController> ViewController::presentingViewController() const {
    auto host = std::const_pointer_cast<ViewController>(shared_from_this());
    while (auto p = host->parentViewController()) host = p;
    return host->presenting_.lock();
}

void ViewController::setAppearance(bool appearing, bool animated) {
    // Repeated calls in the same state run no hooks, so containers and windows may call it freely.
    if (appeared_ == appearing) return;
    // Keeps this controller alive until every hook and child has run.
    auto self = shared_from_this();  // a hook may drop the last outside reference
    if (appearing) {
        // The view is loaded before viewWillAppear, so that hook can rely on it.
        view();
        viewWillAppear(animated);
    } else {
        viewWillDisappear(animated);
    }
    // Set between the will and did hooks: children switch after the parent's will hook and before
    // its did hook.
    appeared_ = appearing;
    for (auto& child : visibleChildViewControllers()) child->setAppearance(appearing, animated);
    if (appearing) {
        viewDidAppear(animated);
    } else {
        viewDidDisappear(animated);
    }
}

bool ViewController::presentViewController(const std::shared_ptr<ViewController>& vc, bool animated,
                                           std::function<void()> completion) {
    if (!vc || vc.get() == this) return false;
    auto host = shared_from_this();
    while (auto p = host->parentViewController()) host = p;
    // One presentation per host, and a controller already presented or held in a container cannot
    // be presented again.
    if (host->presented_ || vc->presenting_.lock() || vc->parentViewController()) return false;
    host->presented_ = vc;
    vc->presenting_ = host;
    vc->presentedAnimated_ = animated;
    // With no window the link is recorded but nothing is shown and no hooks run.
    Window* w = host->isViewLoaded() ? host->view_->window() : nullptr;
    if (w) {
        bool onScreen = host->appeared_;
        auto& v = vc->view();
        v->setFrame(w->bounds());
        w->addSubview(v);
        if (onScreen) {
            // Only a full-screen presentation makes the presenter disappear; an over-full-screen
            // one leaves it appeared beneath.
            if (vc->modalStyle_ == ModalPresentationStyle::FullScreen) host->setAppearance(false, animated);
            vc->setAppearance(true, animated);
        }
    }
    // The completion runs right away, whatever the animated flag.
    if (completion) completion();
    return true;
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion) {
    auto host = shared_from_this();
    while (auto p = host->parentViewController()) host = p;
    // If the host presents something, that is dismissed; otherwise the host itself is dismissed by
    // whoever presents it. Example: A presents B, B presents C; dismissing from B or from C both
    // leave B as presenter and remove only C.
    std::shared_ptr<ViewController> presenter = host->presented_ ? host : host->presenting_.lock();
    if (!presenter) {
        if (completion) completion();
        return;
    }
    std::vector<std::shared_ptr<ViewController>> chain;
    for (auto c = presenter->presented_; c; c = c->presented_) chain.push_back(c);
    bool wasCovered = !presenter->appeared_;
    // Walks from the topmost presented controller down, so each one disappears before the one
    // beneath it.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        auto& c = *it;
        c->setAppearance(false, animated);
        if (c->view_) c->view_->removeFromSuperview();
        c->presented_.reset();
        c->presenting_.reset();
    }
    presenter->presented_.reset();
    Window* w = presenter->isViewLoaded() ? presenter->view_->window() : nullptr;
    // The presenter reappears only if a full-screen presentation had covered it and its window is
    // the key window.
    if (wasCovered && w && w->isKeyWindow()) presenter->setAppearance(true, animated);
    if (completion) completion();
}

void ViewController::registerSegue(const std::string& identifier, SegueKind kind, Factory destination) {
    // A second registration under the same identifier replaces the first.
    segues_[identifier] = {kind, std::move(destination)};
}

void ViewController::connectSegue(const std::shared_ptr<Control>& control, const std::string& identifier) {
    if (!control) return;
    // The control holds only a weak reference, so it does not keep the controller alive; a tap
    // after the controller is gone does nothing.
    std::weak_ptr<ViewController> weak = weak_from_this();
    control->addAction(ControlEvent::TouchUpInside, [weak, identifier](Control& sender) {
        auto self = weak.lock();
        if (self && self->shouldPerformSegueWithIdentifier(identifier, &sender)) {
            self->performSegueWithIdentifier(identifier, &sender);
        }
    });
}

bool ViewController::performSegueWithIdentifier(const std::string& identifier, View* sender) {
    auto it = segues_.find(identifier);
    if (it == segues_.end() || !it->second.destination) return false;
    auto dest = it->second.destination();
    // A factory returning no controller fails the segue before prepareForSegue runs.
    if (!dest) return false;
    Segue segue{identifier, shared_from_this(), dest};
    prepareForSegue(segue, sender);
    // A custom segue counts as done once prepareForSegue has run.
    if (it->second.kind == SegueKind::Custom) return true;
    if (it->second.kind == SegueKind::Push) {
        auto nav = std::dynamic_pointer_cast<NavigationController>(shared_from_this());
        // A navigation controller pushes onto its own stack; any other looks for an enclosing one.
        if (!nav) nav = navigationController();
        if (nav) {
            nav->pushViewController(dest, true);
            return true;
        }
    }
    // Modal segues, and push segues with no navigation controller above, present the destination;
    // the result is false when presentation is refused.
    return presentViewController(dest, true);
}

}  // namespace platform::ui
