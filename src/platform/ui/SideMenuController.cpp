#include "platform/ui/SideMenuController.h"

#include <cmath>

#include "platform/core/Timer.h"
#include "platform/ui/Application.h"
#include "platform/ui/ContainerView.h"
#include "platform/ui/TouchInput.h"

namespace platform::ui {

namespace {

// Laid over the root while the drawer is open: it takes every touch meant for the root. A finger
// lifted where it went down (a tap) or moved back towards the drawer closes it.
class DrawerShield : public View {
  public:
    DrawerShield(Rect frame, std::function<void()> close) : View(frame), close_(std::move(close)) {
        setName("drawerShield");
        setBackgroundColor(Color::clear());
    }
    bool touchesBegan(Point location) override {
        start_ = location;
        return true;
    }
    void touchesEnded(Point location) override {
        double dx = location.x - start_.x, dy = location.y - start_.y;
        bool tap = std::hypot(dx, dy) <= TouchTracker::kSlop;
        bool back = dx < -TouchTracker::kSlop && std::abs(dx) >= std::abs(dy);
        if ((tap || back) && close_) close_();
    }

  private:
    std::function<void()> close_;
    Point start_;
};

}  // namespace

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
    if (leftShown_ && !shield_) {
        std::weak_ptr<SideMenuController> weak = std::static_pointer_cast<SideMenuController>(shared_from_this());
        shield_ = std::make_shared<DrawerShield>(Rect{}, [weak] {
            if (auto me = weak.lock()) me->showRootViewController(true);
        });
    }
    if (shield_) {
        if (leftShown_ && shield_->superview() != view()) view()->addSubview(shield_);
        if (!leftShown_ && shield_->superview()) shield_->removeFromSuperview();
        shield_->setFrame({drawer, 0, b.width - drawer, b.height});
    }
}

void SideMenuController::slideRoot(bool animated, const std::function<void()>& change) {
    bool slide = animated && root_ && root_->isViewLoaded();
    Rect from = slide ? root_->view()->frame() : Rect{};
    change();
    if (!slide) return;
    // The root keeps its touches as it slides: beneath it lies the drawer, which a touch meant
    // for the root must not reach (while the drawer is open the shield lies over the root).
    root_->view()->animateFrameFrom(from, kSlideDuration, {.allowUserInteraction = true});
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
    // The drawer goes as the root slides back over it: a click on the drawer that closes it (one
    // of its rows) takes the rest of its double click with it, so that its second click presses
    // nothing of the root sliding in.
    if (left_ && left_->isViewLoaded()) panelStartsWayOut(*left_->view());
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
