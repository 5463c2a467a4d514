#include "platform/ui/SideMenuController.h"

#include "platform/core/Timer.h"
#include "platform/ui/Application.h"
#include "platform/ui/ContainerView.h"

namespace platform::ui {

SideMenuController::SideMenuController(std::shared_ptr<ViewController> root, std::shared_ptr<ViewController> left)
    : root_(std::move(root)), left_(std::move(left)) {
    if (left_) addChildViewController(left_);
    if (root_) addChildViewController(root_);
}

void SideMenuController::loadView() {
    std::weak_ptr<SideMenuController> weak = std::static_pointer_cast<SideMenuController>(shared_from_this());
    auto v = std::make_shared<ContainerView>(Application::shared().screenBounds(), "SideMenuView", [weak] {
        if (auto s = weak.lock()) s->layoutContent();
    });
    v->setBackgroundColor(Color::hex("2b2b2b"));
    setView(v);
}

void SideMenuController::viewDidLoad() {
    if (root_) view()->addSubview(root_->view());
    layoutContent();
}

void SideMenuController::layoutContent() {
    if (!isViewLoaded()) return;
    Rect b = view()->bounds();
    double drawer = b.width * kDrawerShare;
    bool sliding = root_ && root_->isViewLoaded() && root_->view()->isMoving(now());
    if (left_ && left_->isViewLoaded()) {
        left_->view()->setHidden(!leftShown_ && !sliding);
        left_->view()->setFrame({0, 0, drawer, b.height});
    }
    if (root_ && root_->isViewLoaded()) root_->view()->setFrame({leftShown_ ? drawer : 0, 0, b.width, b.height});
}

void SideMenuController::slideRoot(bool animated, const std::function<void()>& change) {
    bool slide = animated && root_ && root_->isViewLoaded();
    Rect from = slide ? root_->view()->frame() : Rect{};
    change();
    if (!slide) return;
    root_->view()->animateFrameFrom(from, kSlideDuration);
    layoutContent();
    // Once the slide has ended, the drawer it uncovered or covered takes its final state.
    std::weak_ptr<SideMenuController> weak = std::static_pointer_cast<SideMenuController>(shared_from_this());
    Timer::scheduled(kSlideDuration, false, [weak](Timer&) {
        if (auto me = weak.lock()) me->layoutContent();
    });
}

void SideMenuController::showLeftViewController(bool animated) {
    if (leftShown_ || !left_) return;
    // The drawer's view loads the first time it opens.
    if (!left_->isViewLoaded() || !left_->view()->superview()) view()->insertSubview(left_->view(), 0);
    slideRoot(animated, [this] {
        leftShown_ = true;
        layoutContent();
    });
    if (isAppeared()) left_->setAppearance(true, animated);
}

void SideMenuController::showRootViewController(bool animated) {
    if (!leftShown_) return;
    leftShown_ = false;
    if (isAppeared() && left_) left_->setAppearance(false, animated);
    slideRoot(animated, [this] { layoutContent(); });
}

std::vector<std::shared_ptr<ViewController>> SideMenuController::visibleChildViewControllers() const {
    std::vector<std::shared_ptr<ViewController>> v;
    if (root_) v.push_back(root_);
    if (leftShown_ && left_) v.push_back(left_);
    return v;
}

}  // namespace platform::ui
