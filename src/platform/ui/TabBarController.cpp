/*
 * Lays out a tab controller: a content view above a bottom bar with one button per child
 * controller, refreshed on each layout. layoutContent is the hub: the container view calls it on
 * layout, and selection, hiding and replacing children each end in it; it sizes the bar and
 * content area and then lays out the bar's buttons. A tap runs userSelect, which asks the
 * delegate, then setSelectedIndex swaps the selected child's view inside content_ and sends the
 * appearance calls. The bar reaches its controller only through a weak pointer, and the controller
 * makes the bar lazily in tabBar().
 */
#include "platform/ui/TabBarController.h"

#include <algorithm>

#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ContainerView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TouchInput.h"

namespace platform::ui {

// Holding the owner weakly avoids a cycle with the controller's bar_.
TabBar::TabBar(std::weak_ptr<TabBarController> owner) : owner_(std::move(owner)) {}

void TabBar::layoutSubviews() {
    setBackgroundColor(barTint_);
    // The tabs' buttons are kept from one layout to the next: a press and its lift come in two
    // turns, and a layout between them (a HUD going, a reply) must not take the pressed one away.
    std::vector<std::shared_ptr<View>> previous = std::move(buttons_);
    buttons_.clear();
    // Its destructor runs on every return, the early ones included, removing old buttons that were
    // not reused; with 4 old buttons and 3 tabs the fourth goes.
    struct Leftovers {
        std::vector<std::shared_ptr<View>>& previous;
        std::vector<std::shared_ptr<View>>& kept;
        ~Leftovers() {
            for (auto& v : previous)
                if (std::find(kept.begin(), kept.end(), v) == kept.end()) v->removeFromSuperview();
        }
    } leftovers{previous, buttons_};
    auto owner = owner_.lock();
    if (!owner) return;
    auto& vcs = owner->viewControllers();
    if (vcs.empty()) return;
    // Equal widths: a 375-point bar with 4 tabs gives 93.75 each.
    double w = bounds().width / static_cast<double>(vcs.size());
    for (std::size_t i = 0; i < vcs.size(); ++i) {
        auto& item = vcs[i]->tabBarItem();
        bool selected = i == owner->selectedIndex();
        const Rect frame{w * static_cast<double>(i), 0, w, kHeight};
        // Buttons are reused by position; a view that is not a Button is replaced by a new one.
        auto b = i < previous.size() ? std::dynamic_pointer_cast<Button>(previous[i]) : nullptr;
        if (b) {
            b->setFrame(frame);
            const auto parts = b->subviews();
            // Walks a copy of the subviews, since removing them changes the button's own list.
            for (const auto& part : parts) part->removeFromSuperview();
        } else {
            b = std::make_shared<Button>(frame);
            b->setName("tab" + std::to_string(i));
            b->setTag(static_cast<int>(i));
            std::weak_ptr<TabBarController> weak = owner;
            // Only new buttons get the action, so a reused one never holds two; the index is
            // captured by value.
            b->addAction(ControlEvent::TouchUpInside, [weak, i](Control&) {
                if (auto o = weak.lock()) o->userSelect(i);
            });
        }
        b->setSelected(selected);
        b->setTitle(item.title.empty() ? vcs[i]->title() : item.title);
        b->setTitleFont(Font::system(11));
        Color normal = item.titleColor.value_or(Color::gray(0.55));
        // Selected colour: the item's own first, then the bar's selectedTitleColor_, then tint_.
        Color chosen = item.selectedTitleColor ? *item.selectedTitleColor : selectedTitleColor_.value_or(tint_);
        b->setTitleColor(selected ? chosen : normal);
        // Icon above the title.
        auto icon = selected && item.selectedImage ? item.selectedImage : item.image;
        if (icon) {
            // The icon's pixels; a name without pixels shows as a square in the title's colour.
            std::shared_ptr<View> iv;
            if (icon->hasPixels()) {
                // A 26-point-wide icon centred in the tab: for w = 93.75, x = 33.875.
                iv = std::make_shared<ImageView>(Rect{(w - 26) / 2, 5, 26, 24}, icon);
            } else {
                iv = std::make_shared<View>(Rect{(w - 26) / 2, 5, 26, 24});
                iv->setCornerRadius(6);
                iv->setBackgroundColor(selected ? chosen.withAlpha(0.85) : normal.withAlpha(0.5));
            }
            iv->setName("tabIcon" + std::to_string(i));
            iv->setUserInteractionEnabled(false);
            b->addSubview(iv);
            b->setContentAlignment(TextAlignment::Center);
        }
        // The title moves into a label, so it can sit under the icon instead of being drawn by the
        // button.
        auto title = b->currentTitle();
        b->setTitle({});
        // Under an icon the label takes y 30 to 47; without one it fills the whole bar height.
        auto label = std::make_shared<Label>(Rect{0, icon ? 30.0 : 0.0, w, icon ? 17.0 : kHeight}, title);
        label->setFont(Font::system(11));
        label->setTextAlignment(TextAlignment::Center);
        label->setTextColor(selected ? chosen : normal);
        label->setUserInteractionEnabled(false);
        b->addSubview(label);
        // The driver finds tabs by their title.
        b->setTitle(title);
        // The button keeps its title text, but in a clear colour, so only the label shows it.
        b->setTitleColor(Color::clear());
        // A reused button is already in the bar and keeps its place among its siblings.
        if (b->superview().get() != this) addSubview(b);
        buttons_.push_back(b);
    }
}

void TabBarController::loadView() {
    std::weak_ptr<TabBarController> weak = std::static_pointer_cast<TabBarController>(shared_from_this());
    auto v = std::make_shared<ContainerView>(Application::shared().screenBounds(), "TabBarView", [weak] {
        if (auto t = weak.lock()) t->layoutContent();
    });
    v->setBackgroundColor(Color::white());
    setView(v);
}

// Made on first call; the controller must already be owned by a shared_ptr for shared_from_this.
const std::shared_ptr<TabBar>& TabBarController::tabBar() {
    if (!bar_) {
        bar_ = std::make_shared<TabBar>(std::static_pointer_cast<TabBarController>(shared_from_this()));
        bar_->setName("tabBar");
    }
    return bar_;
}

void TabBarController::viewDidLoad() {
    content_ = std::make_shared<View>();
    content_->setClipsToBounds(true);
    view()->addSubview(content_);
    // Added after content_, so the bar lies above the content in subview order.
    view()->addSubview(tabBar());
    if (auto sel = selectedViewController()) content_->addSubview(sel->view());
    layoutContent();
}

void TabBarController::setTabBarHidden(bool hidden) {
    hiddenByCode_ = hidden;
    layoutContent();
}

bool TabBarController::isTabBarHidden() const {
    if (hiddenByCode_) return true;
    auto nav = std::dynamic_pointer_cast<NavigationController>(selectedViewController());
    if (!nav || nav->viewControllers().size() < 2) return false;
    // Starts at 1: only controllers pushed above the navigation root can hide the bar.
    for (std::size_t i = 1; i < nav->viewControllers().size(); ++i) {
        if (nav->viewControllers()[i]->hidesBottomBarWhenPushed()) return true;
    }
    return false;
}

void TabBarController::layoutContent() {
    if (!isViewLoaded() || !content_) return;
    Rect b = view()->bounds();
    bool hidden = isTabBarHidden();
    tabBar()->setHidden(hidden);
    tabBar()->setFrame({0, b.height - TabBar::kHeight, b.width, TabBar::kHeight});
    tabBar()->layoutSubviews();
    // Content fills the whole view when the bar is hidden, else the height less TabBar::kHeight,
    // never below 0.
    Rect cf{0, 0, b.width, hidden ? b.height : std::max(0.0, b.height - TabBar::kHeight)};
    // Set only on a change, so repeated layouts leave the frame alone.
    if (content_->frame() != cf) content_->setFrame(cf);
    if (auto sel = selectedViewController(); sel && sel->isViewLoaded()) sel->view()->setFrame(content_->bounds());
}

void TabBarController::setViewControllers(const std::vector<std::shared_ptr<ViewController>>& vcs) {
    ScreenChange change;
    auto old = selectedViewController();
    if (old) {
        if (isAppeared()) old->setAppearance(false, false);
        if (old->isViewLoaded()) old->view()->removeFromSuperview();
    }
    auto children = childViewControllers();
    for (auto& c : children) c->removeFromParentViewController();
    for (auto& c : vcs) addChildViewController(c);
    // Replacing the children always selects the first one again.
    selected_ = 0;
    // Before the view has loaded content_ is null; viewDidLoad attaches the selected view later.
    if (auto sel = selectedViewController(); sel && content_) {
        content_->addSubview(sel->view());
        if (isAppeared()) sel->setAppearance(true, false);
    }
    layoutContent();
}

std::shared_ptr<ViewController> TabBarController::selectedViewController() const {
    auto& c = childViewControllers();
    // Null when there are no children or the index is past the end.
    return selected_ < c.size() ? c[selected_] : nullptr;
}

void TabBarController::setSelectedIndex(std::size_t index) {
    // An out-of-range or already selected index only lays out again.
    if (index >= childViewControllers().size() || index == selected_) {
        layoutContent();
        return;
    }
    ScreenChange change;
    auto from = selectedViewController();
    selected_ = index;
    auto to = selectedViewController();
    if (isViewLoaded()) to->view();  // the new tab loads before the old one goes
    bool onScreen = isAppeared();
    if (from) {
        if (onScreen) from->setAppearance(false, false);
        if (from->isViewLoaded()) from->view()->removeFromSuperview();
    }
    // Before the view has loaded only the index changes; viewDidLoad adds the selected view later.
    if (content_) {
        content_->addSubview(to->view());
        layoutContent();
        if (onScreen) to->setAppearance(true, false);
    }
}

bool TabBarController::userSelect(std::size_t index) {
    if (index >= childViewControllers().size()) return false;
    auto vc = childViewControllers()[index];
    auto d = delegate();
    // A delegate's refusal returns false and leaves the selection unchanged.
    if (d && !d->tabBarControllerShouldSelect(*this, *vc)) return false;
    setSelectedIndex(index);
    // Told even when the tab was already selected, since setSelectedIndex returns without error
    // then.
    if (d) d->tabBarControllerDidSelect(*this, *vc);
    return true;
}

std::vector<std::shared_ptr<ViewController>> TabBarController::visibleChildViewControllers() const {
    if (auto sel = selectedViewController()) return {sel};
    return {};
}

}  // namespace platform::ui
