// A stack of controllers under a navigation bar: push, pop, pop to root, the bar's look. The
// bar is shared by the stack; a controller back on top finds the bar as it left it.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/ui/Font.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {

class Button;
class Label;
class NavigationController;

// The bar at the top: the top controller's title, its bar buttons and a back button.
class NavigationBar : public View {
  public:
    static constexpr double kHeight = 64;  // 20 status bar + 44 bar

    explicit NavigationBar(std::weak_ptr<NavigationController> owner);

    std::string kind() const override { return "NavigationBar"; }

    const Color& barTintColor() const { return barTint_; }
    void setBarTintColor(const Color& c) { barTint_ = c; }
    const Color& tintColor() const { return tint_; }
    void setTintColor(const Color& c) { tint_ = c; }
    // Title text attributes.
    const Color& titleColor() const { return titleColor_; }
    const Font& titleFont() const { return titleFont_; }
    void setTitleTextAttributes(const Color& color, const Font& font) {
        titleColor_ = color;
        titleFont_ = font;
    }

    // Rebuilds the title and buttons from the top controller.
    void layoutSubviews() override;

  private:
    std::shared_ptr<Button> makeButton(const BarButtonItem& item, const std::string& name);

    // A button of the bar and what it was made for (its item, or the screen of a back button):
    // a layout keeps it while that stays, so that a lift after a layout still finds what was pressed.
    struct KeptButton {
        std::shared_ptr<Button> button;
        std::weak_ptr<const void> source;
        std::string title;
    };
    std::vector<KeptButton> kept_;

    std::weak_ptr<NavigationController> owner_;
    Color barTint_ = Color::hex("4082C5");
    Color tint_ = Color::white();
    Color titleColor_ = Color::white();
    Font titleFont_ = Font::boldSystem(17);
    std::shared_ptr<Label> titleLabel_;
    std::vector<std::shared_ptr<View>> items_;
};

class NavigationController : public ViewController {
  public:
    NavigationController() = default;
    explicit NavigationController(std::shared_ptr<ViewController> root);

    std::string className() const override { return "NavigationController"; }

    void loadView() override;
    void viewDidLoad() override;

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return childViewControllers(); }
    void setViewControllers(const std::vector<std::shared_ptr<ViewController>>& vcs, bool animated);
    std::shared_ptr<ViewController> topViewController() const;
    std::shared_ptr<ViewController> visibleViewController() const;

    void pushViewController(const std::shared_ptr<ViewController>& vc, bool animated);
    // Returns the popped controller; the root is never popped.
    std::shared_ptr<ViewController> popViewController(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToRootViewController(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToViewController(const std::shared_ptr<ViewController>& vc,
                                                                     bool animated);

    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    const std::shared_ptr<NavigationBar>& navigationBar();
    bool interactivePopEnabled() const { return interactivePop_; }
    void setInteractivePopEnabled(bool on) { interactivePop_ = on; }

    std::vector<std::shared_ptr<ViewController>> visibleChildViewControllers() const override;
    std::shared_ptr<ViewController> contentViewController() const override { return topViewController(); }

    void layoutContent();

  private:
    // What a screen may change of the bar's look.
    struct BarLook {
        Color barTint;
        Color tint;
        Color titleColor;
        Font titleFont;
    };
    void show(const std::shared_ptr<ViewController>& from, const std::shared_ptr<ViewController>& to, bool animated);

    std::shared_ptr<NavigationBar> bar_;
    // The look the bar had while each covered controller was on top: it gets it back when it is
    // on top again, whatever the controllers above it did to the bar.
    std::map<const ViewController*, BarLook> covered_;
    std::shared_ptr<View> content_;
    bool barHidden_ = false;
    bool interactivePop_ = true;
};

}  // namespace platform::ui
