// A container with a root controller and a left drawer that slides the root aside. Animated,
// the root slides over kSlideDuration on the platform clock (its frame is the end state at
// once); the drawer beneath stays drawn until the root has slid back over it. While the drawer
// is open, the strip of the root still in sight takes no touches of its own: a tap on it (its
// bar buttons included) or a drag back towards the drawer closes the drawer. A click that closes
// the drawer, on the drawer or beside it, takes the rest of its double click with it.
#pragma once

#include <memory>

#include "platform/ui/ViewController.h"

namespace platform::ui {

class SideMenuController : public ViewController {
  public:
    // Share of the width the open drawer takes.
    static constexpr double kDrawerShare = 0.8;
    static constexpr Duration kSlideDuration = std::chrono::milliseconds(300);

    SideMenuController(std::shared_ptr<ViewController> root, std::shared_ptr<ViewController> left);

    std::string className() const override { return "SideMenuController"; }

    void loadView() override;
    void viewDidLoad() override;

    const std::shared_ptr<ViewController>& rootViewController() const { return root_; }
    const std::shared_ptr<ViewController>& leftViewController() const { return left_; }

    void showLeftViewController(bool animated);
    void showRootViewController(bool animated);
    bool isLeftViewShowing() const { return leftShown_; }

    std::vector<std::shared_ptr<ViewController>> visibleChildViewControllers() const override;
    std::shared_ptr<ViewController> contentViewController() const override { return leftShown_ ? left_ : root_; }

    void layoutContent();

  private:
    void slideRoot(bool animated, const std::function<void()>& change);

    std::shared_ptr<ViewController> root_;
    std::shared_ptr<View> shield_;
    std::shared_ptr<ViewController> left_;
    bool leftShown_ = false;
};

}  // namespace platform::ui
