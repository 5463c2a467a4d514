/*
 * Runs a stack of child view controllers under a bar: the top child's view fills the content area
 * below the bar. Push, pop, popTo and setViewControllers first change the child list, then call
 * show(), which swaps the views, runs the appearance calls and restores the bar look saved for a
 * screen being uncovered. The bar rebuilds its title, back button and side buttons from the top
 * controller's navigation item on each layout, reusing buttons whose item has not changed. The
 * container view calls layoutContent whenever it lays out, which sizes the bar and the content.
 */
#include "platform/ui/NavigationController.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ContainerView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextMetrics.h"
#include "platform/ui/TouchInput.h"

namespace platform::ui {

// The owner is held weakly because the controller owns the bar through bar_.
NavigationBar::NavigationBar(std::weak_ptr<NavigationController> owner) : owner_(std::move(owner)) {
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setName("navigationTitle");
    titleLabel_->setTextAlignment(TextAlignment::Center);
    addSubview(titleLabel_);
}

std::shared_ptr<Button> NavigationBar::makeButton(const BarButtonItem& item, const std::string& name) {
    auto b = std::make_shared<Button>(Rect{}, item.title);
    b->setName(name);
    b->setTitleColor(tint_);
    b->setTitleFont(Font::system(16));
    if (item.image) b->setImage(item.image);
    auto action = item.action;
    // The action is copied out of the item when the button is made; a reused button keeps the copy
    // it was made with.
    b->addAction(ControlEvent::TouchUpInside, [action](Control&) {
        if (action) action();
    });
    return b;
}

void NavigationBar::layoutSubviews() {
    setBackgroundColor(barTint_);
    // A press and its lift often arrive in two turns with a layout between (a HUD going, a
    // reply): the buttons whose item stays are kept, not made anew.
    std::vector<std::shared_ptr<View>> previous = std::move(items_);
    std::vector<KeptButton> reusable = std::move(kept_);
    items_.clear();
    kept_.clear();
    auto button = [&](const BarButtonItem& it, const std::string& name, const std::shared_ptr<const void>& source) {
        for (auto& k : reusable) {
            if (k.button && k.source.lock() == source && k.title == it.title && k.button->name() == name && !it.image) {
                kept_.push_back(k);
                return std::move(k.button);
            }
        }
        auto made = makeButton(it, name);
        kept_.push_back({made, source, it.title});
        return made;
    };
    // Its destructor runs at every return, including the early one with no top controller. It
    // removes each view from the previous layout that this layout did not place again.
    struct Leftovers {
        std::vector<std::shared_ptr<View>>& previous;
        std::vector<std::shared_ptr<View>>& items;
        ~Leftovers() {
            for (auto& v : previous)
                if (std::find(items.begin(), items.end(), v) == items.end()) v->removeFromSuperview();
        }
    } leftovers{previous, items_};
    auto owner = owner_.lock();
    auto top = owner ? owner->topViewController() : nullptr;
    double w = bounds().width;
    // Bar content runs from y 20 for 44 points, and the title leaves 70 points free at each side
    // for the buttons.
    double barY = 20, barH = 44;
    titleLabel_->setFrame({70, barY, std::max(0.0, w - 140), barH});
    titleLabel_->setTextColor(titleColor_);
    titleLabel_->setFont(titleFont_);
    // The title is cleared before the early return, so an empty stack shows no old title.
    titleLabel_->setText({});
    titleLabel_->setHidden(false);
    if (!top) return;
    auto& item = top->navigationItem();
    titleLabel_->setText(item.title.empty() ? top->title() : item.title);
    if (item.titleView) {
        titleLabel_->setHidden(true);
        auto tv = item.titleView;
        Rect f = tv->frame();
        // A title view keeps its own size and is centred in the bar.
        tv->setFrame({(w - f.width) / 2, barY + (barH - f.height) / 2, f.width, f.height});
        if (tv->superview().get() != this) addSubview(tv);
        items_.push_back(tv);
    }
    auto place = [&](const std::shared_ptr<BarButtonItem>& it, bool left, const std::string& name,
                     const std::shared_ptr<const void>& source) {
        std::shared_ptr<View> v;
        if (it->customView) {
            v = it->customView;
        } else {
            v = button(*it, name, source);
        }
        Rect f = v->frame();
        // A view with no width of its own gets the title's width plus 16, but at least 44. A title
        // 20 wide gives 44; a title 60 wide gives 76.
        double bw =
            f.width > 0 ? f.width : std::max(44.0, TextMetrics::measure(it->title, Font::system(16)).width + 16);
        double bh = f.height > 0 ? f.height : barH;
        // Left items sit 4 points from the left edge, right items 4 points from the right edge,
        // and both are centred vertically in the bar.
        v->setFrame({left ? 4.0 : w - bw - 4, barY + (barH - bh) / 2, bw, bh});
        if (v->superview().get() != this) addSubview(v);
        items_.push_back(v);
    };
    if (item.leftBarButtonItem) {
        place(item.leftBarButtonItem, true, "leftBarButton", item.leftBarButtonItem);
    } else if (owner->viewControllers().size() > 1 && !item.hidesBackButton) {
        std::weak_ptr<NavigationController> weak = owner;
        auto back = std::make_shared<BarButtonItem>();
        back->title = "\u2039";
        // The arrow, followed by the title of the screen it returns to unless the bar-button
        // appearance moves back titles off the bar.
        Point offset = Application::shared().backButtonTitlePositionAdjustment();
        const auto& stack = owner->viewControllers();
        const auto& previous = stack[stack.size() - 2];
        std::string backTitle =
            previous->navigationItem().title.empty() ? previous->title() : previous->navigationItem().title;
        // The previous screen's title is added only while the adjustment stays within the bar. An
        // offset of -1000 on a 320-wide bar leaves just the arrow.
        if (std::abs(offset.x) < w && std::abs(offset.y) < barH && !backTitle.empty()) back->title += " " + backTitle;
        back->action = [weak] {
            if (auto n = weak.lock()) n->popViewController(true);
        };
        // Its source is the top controller, so the back button is kept while that screen stays on
        // top and is made anew when the top changes.
        place(back, true, "backButton", top);
    }
    if (item.rightBarButtonItem) place(item.rightBarButtonItem, false, "rightBarButton", item.rightBarButtonItem);
}

NavigationController::NavigationController(std::shared_ptr<ViewController> root) {
    if (root) addChildViewController(root);
}

void NavigationController::loadView() {
    std::weak_ptr<NavigationController> weak = std::static_pointer_cast<NavigationController>(shared_from_this());
    // The container calls layoutContent on each layout, and holds the controller weakly.
    auto v = std::make_shared<ContainerView>(Application::shared().screenBounds(), "NavigationView", [weak] {
        if (auto n = weak.lock()) n->layoutContent();
    });
    v->setBackgroundColor(Color::white());
    setView(v);
}

// The bar is made on first use, since it needs shared_from_this, which a constructor cannot use.
const std::shared_ptr<NavigationBar>& NavigationController::navigationBar() {
    if (!bar_) {
        bar_ = std::make_shared<NavigationBar>(std::static_pointer_cast<NavigationController>(shared_from_this()));
        bar_->setName("navigationBar");
    }
    return bar_;
}

void NavigationController::viewDidLoad() {
    content_ = std::make_shared<View>();
    content_->setClipsToBounds(true);
    view()->addSubview(content_);
    // The bar is added after the content, so it lies above it.
    view()->addSubview(navigationBar());
    if (auto top = topViewController()) content_->addSubview(top->view());
    layoutContent();
}

void NavigationController::layoutContent() {
    if (!isViewLoaded() || !content_) return;
    Rect b = view()->bounds();
    navigationBar()->setHidden(barHidden_);
    // The bar keeps its frame while hidden; only the content's top moves, to 0.
    navigationBar()->setFrame({0, 0, b.width, NavigationBar::kHeight});
    navigationBar()->layoutSubviews();
    double top = barHidden_ ? 0 : NavigationBar::kHeight;
    Rect cf{0, top, b.width, std::max(0.0, b.height - top)};
    if (content_->frame() != cf) content_->setFrame(cf);
    if (auto vc = topViewController(); vc && vc->isViewLoaded()) vc->view()->setFrame(content_->bounds());
}

// Every child is removed, with the old top removed last, and the new list is added. If the old top
// is also the new top, show() only lays out again.
void NavigationController::setViewControllers(const std::vector<std::shared_ptr<ViewController>>& vcs, bool animated) {
    auto from = topViewController();
    auto old = childViewControllers();
    for (auto& c : old) {
        if (c != from) c->removeFromParentViewController();
    }
    if (from) from->removeFromParentViewController();
    for (auto& c : vcs) addChildViewController(c);
    show(from, topViewController(), animated);
}

std::shared_ptr<ViewController> NavigationController::topViewController() const {
    auto& c = childViewControllers();
    return c.empty() ? nullptr : c.back();
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const {
    if (auto p = presentedViewController()) return p;
    return topViewController();
}

void NavigationController::show(const std::shared_ptr<ViewController>& from, const std::shared_ptr<ViewController>& to,
                                bool animated) {
    ScreenChange change;
    // With the same controller before and after, no appearance calls are made and no views are
    // swapped.
    if (from == to) {
        layoutContent();
        return;
    }
    auto& stack = childViewControllers();
    auto inStack = [&stack](const std::shared_ptr<ViewController>& vc) {
        return vc && std::find(stack.begin(), stack.end(), vc) != stack.end();
    };
    // The look of the screen being covered, before the next one loads and restyles the bar.
    if (inStack(from) && bar_)
        covered_[from.get()] = {bar_->barTintColor(), bar_->tintColor(), bar_->titleColor(), bar_->titleFont()};
    if (to && isViewLoaded()) to->view();  // the new screen loads before the old one goes
    bool onScreen = isAppeared();
    if (from) {
        if (onScreen) from->setAppearance(false, animated);
        // The old view is removed only if it sits in the content area.
        if (from->isViewLoaded() && content_ && from->view()->superview() == content_)
            from->view()->removeFromSuperview();
    }
    // An uncovered screen gets back the bar look saved when it was covered, and the entry is
    // erased.
    if (auto it = to ? covered_.find(to.get()) : covered_.end(); it != covered_.end()) {
        if (bar_) {
            bar_->setBarTintColor(it->second.barTint);
            bar_->setTintColor(it->second.tint);
            bar_->setTitleTextAttributes(it->second.titleColor, it->second.titleFont);
        }
        covered_.erase(it);
    }
    // Entries for controllers no longer on the stack are dropped, so a saved look cannot be
    // applied to a different controller.
    std::erase_if(covered_, [&stack](const auto& entry) {
        return std::none_of(stack.begin(), stack.end(), [&](const auto& vc) { return vc.get() == entry.first; });
    });
    if (to && isViewLoaded() && content_) {
        content_->addSubview(to->view());
        layoutContent();
        if (onScreen) to->setAppearance(true, animated);
    }
    // The parent is told that the layout of its visible children changed.
    if (auto p = parentViewController()) p->childLayoutChanged();
}

void NavigationController::pushViewController(const std::shared_ptr<ViewController>& vc, bool animated) {
    // Null controllers and controllers that already have a parent, including any already on this
    // stack, are ignored.
    if (!vc || vc->parentViewController()) return;
    auto from = topViewController();
    addChildViewController(vc);
    show(from, vc, animated);
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated) {
    // The root is never popped; a stack of one or none returns null.
    if (childViewControllers().size() < 2) return nullptr;
    auto from = topViewController();
    from->removeFromParentViewController();
    show(from, topViewController(), animated);
    return from;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(
    const std::shared_ptr<ViewController>& vc, bool animated) {
    std::vector<std::shared_ptr<ViewController>> popped;
    auto& c = childViewControllers();
    auto it = std::find(c.begin(), c.end(), vc);
    // Nothing is popped if the controller is not on the stack or is already on top.
    if (it == c.end() || *it == c.back()) return popped;
    auto from = topViewController();
    // With the stack A, B, C, D, popping to B returns C and D and leaves B on top.
    popped.assign(it + 1, c.end());
    for (auto& p : popped) p->removeFromParentViewController();
    show(from, topViewController(), animated);
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewController(bool animated) {
    if (childViewControllers().empty()) return {};
    return popToViewController(childViewControllers().front(), animated);
}

void NavigationController::setNavigationBarHidden(bool hidden, bool) {
    // The animated flag is ignored; the bar shows or hides at the next layout.
    barHidden_ = hidden;
    layoutContent();
}

std::vector<std::shared_ptr<ViewController>> NavigationController::visibleChildViewControllers() const {
    // Only the top child counts as visible.
    if (auto top = topViewController()) return {top};
    return {};
}

}  // namespace platform::ui
