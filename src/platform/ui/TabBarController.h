// Tabs: one child controller per tab, the bar of items at the bottom, and a delegate that
// hears of picks made by the person (not of selections made by code).
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/ViewController.h"

namespace platform::ui {

class Button;
class TabBarController;

class TabBarControllerDelegate {
  public:
    virtual ~TabBarControllerDelegate() = default;
    virtual bool tabBarControllerShouldSelect(TabBarController&, ViewController&) { return true; }
    virtual void tabBarControllerDidSelect(TabBarController&, ViewController&) {}
};

class TabBar : public View {
  public:
    static constexpr double kHeight = 49;

    explicit TabBar(std::weak_ptr<TabBarController> owner);

    std::string kind() const override { return "TabBar"; }

    const Color& tintColor() const { return tint_; }
    void setTintColor(const Color& c) { tint_ = c; }
    const Color& barTintColor() const { return barTint_; }
    void setBarTintColor(const Color& c) { barTint_ = c; }
    // The item appearance's selected title colour (an item's own colour wins).
    const std::optional<Color>& selectedTitleColor() const { return selectedTitleColor_; }
    void setSelectedTitleColor(std::optional<Color> c) { selectedTitleColor_ = c; }

    void layoutSubviews() override;

  private:
    std::weak_ptr<TabBarController> owner_;
    Color tint_ = Color::rgb(0x00, 0x7a, 0xff);
    Color barTint_ = Color::gray(0.97);
    std::optional<Color> selectedTitleColor_;
    std::vector<std::shared_ptr<View>> buttons_;
};

class TabBarController : public ViewController {
  public:
    std::string className() const override { return "TabBarController"; }

    void loadView() override;
    void viewDidLoad() override;

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return childViewControllers(); }
    void setViewControllers(const std::vector<std::shared_ptr<ViewController>>& vcs);

    std::size_t selectedIndex() const { return selected_; }
    std::shared_ptr<ViewController> selectedViewController() const;
    // Selection by code: the delegate hears nothing.
    void setSelectedIndex(std::size_t index);
    // A pick by the person: asks the delegate, selects, then tells the delegate.
    bool userSelect(std::size_t index);

    // Not retained.
    void setDelegate(std::weak_ptr<TabBarControllerDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<TabBarControllerDelegate> delegate() const { return delegate_.lock(); }

    const std::shared_ptr<TabBar>& tabBar();
    // Hidden while the top of the selected navigation asks for it on push, or while hidden by code;
    // the content then takes the whole view.
    bool isTabBarHidden() const;
    void setTabBarHidden(bool hidden);

    std::vector<std::shared_ptr<ViewController>> visibleChildViewControllers() const override;
    std::shared_ptr<ViewController> contentViewController() const override { return selectedViewController(); }
    void childLayoutChanged() override { layoutContent(); }

    void layoutContent();

  private:
    std::shared_ptr<TabBar> bar_;
    std::shared_ptr<View> content_;
    std::size_t selected_ = 0;
    bool hiddenByCode_ = false;
    std::weak_ptr<TabBarControllerDelegate> delegate_;
};

}  // namespace platform::ui
