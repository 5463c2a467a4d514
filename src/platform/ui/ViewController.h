// View controllers: one screen's view (loaded on first use), its lifecycle, containment,
// modal presentation, the items it shows in navigation and tab bars, and storyboard segues.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace platform::ui {

class Control;
class NavigationController;
class TabBarController;
class ViewController;

// A button in a navigation bar: a title, an image or a custom view, and its action.
struct BarButtonItem {
    std::string title;
    std::shared_ptr<const Image> image;
    std::shared_ptr<View> customView;
    std::function<void()> action;
};

struct NavigationItem {
    std::string title;  // empty: the controller's title
    std::shared_ptr<View> titleView;
    std::shared_ptr<BarButtonItem> leftBarButtonItem;
    std::shared_ptr<BarButtonItem> rightBarButtonItem;
    bool hidesBackButton = false;
};

struct TabBarItem {
    std::string title;
    std::shared_ptr<const Image> image;
    std::shared_ptr<const Image> selectedImage;
    std::optional<Color> titleColor;          // unselected title colour
    std::optional<Color> selectedTitleColor;  // wins over the tab bar's own
    std::string badgeValue;
};

enum class ModalPresentationStyle {
    FullScreen,      // covers the presenter, which disappears
    OverFullScreen,  // drawn over the presenter, which stays (alerts)
};

// Custom: the source's prepareForSegue shows the destination itself; the segue adds nothing.
enum class SegueKind { Push, Modal, Custom };

struct Segue {
    std::string identifier;
    std::shared_ptr<ViewController> source;
    std::shared_ptr<ViewController> destination;
};

class ViewController : public std::enable_shared_from_this<ViewController> {
  public:
    using Factory = std::function<std::shared_ptr<ViewController>()>;

    ViewController();
    virtual ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // A short type name for dumps and the test driver.
    virtual std::string className() const { return "ViewController"; }

    // The view, loaded on first use (loadView, then viewDidLoad).
    const std::shared_ptr<View>& view();
    bool isViewLoaded() const { return static_cast<bool>(view_); }
    void setView(std::shared_ptr<View> view);

    // Lifecycle hooks.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    virtual void viewDidDisappear(bool animated) {}
    bool isAppeared() const { return appeared_; }

    const std::string& title() const { return title_; }
    void setTitle(std::string t) { title_ = std::move(t); }
    NavigationItem& navigationItem() { return navigationItem_; }
    TabBarItem& tabBarItem() { return tabBarItem_; }
    bool hidesBottomBarWhenPushed() const { return hidesBottomBar_; }
    void setHidesBottomBarWhenPushed(bool on) { hidesBottomBar_ = on; }

    // Containment.
    std::shared_ptr<ViewController> parentViewController() const {
        return parent_ ? parent_->weak_from_this().lock() : nullptr;
    }
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
    void addChildViewController(const std::shared_ptr<ViewController>& child);
    void removeFromParentViewController();
    // The nearest navigation or tab bar controller above this one.
    std::shared_ptr<NavigationController> navigationController() const;
    std::shared_ptr<TabBarController> tabBarController() const;

    // Modal presentation. A controller inside a container presents from the outermost
    // container; one that already presents something refuses (returns false).
    bool presentViewController(const std::shared_ptr<ViewController>& vc, bool animated,
                               std::function<void()> completion = {});
    // Dismisses what this controller presents, or else this controller itself, with everything
    // presented above it.
    void dismissViewController(bool animated, std::function<void()> completion = {});
    std::shared_ptr<ViewController> presentedViewController() const;
    std::shared_ptr<ViewController> presentingViewController() const;
    ModalPresentationStyle modalPresentationStyle() const { return modalStyle_; }
    void setModalPresentationStyle(ModalPresentationStyle s) { modalStyle_ = s; }
    bool isBeingPresentedAnimated() const { return presentedAnimated_; }

    // Storyboard origin (set by the storyboard registry).
    const std::string& storyboardName() const { return storyboardName_; }
    const std::string& storyboardIdentifier() const { return storyboardIdentifier_; }

    // Segues: the scene declares them; a connected control triggers one through
    // shouldPerformSegueWithIdentifier, performSegueWithIdentifier performs it unasked.
    void registerSegue(const std::string& identifier, SegueKind kind, Factory destination);
    void connectSegue(const std::shared_ptr<Control>& control, const std::string& identifier);
    virtual bool shouldPerformSegueWithIdentifier(const std::string& identifier, View* sender) { return true; }
    virtual void prepareForSegue(Segue& segue, View* sender) {}
    // Returns false for an unknown identifier or a scene that could not be made.
    bool performSegueWithIdentifier(const std::string& identifier, View* sender);

    // Containers: the children whose views are on screen while this controller is.
    virtual std::vector<std::shared_ptr<ViewController>> visibleChildViewControllers() const { return children_; }
    // Containers: the child a person is looking at (the top of a navigation stack, the selected
    // tab, the side menu's root); nothing for plain controllers.
    virtual std::shared_ptr<ViewController> contentViewController() const { return nullptr; }
    // Runs the appear or disappear hooks for this controller and its visible children
    // (nothing when already in that state). Containers and windows call it.
    void setAppearance(bool appearing, bool animated);
    // Called by a child whose layout wish changed (bars shown or hidden).
    virtual void childLayoutChanged() {}

  private:
    friend class Window;
    friend class Storyboard;

    std::shared_ptr<View> view_;
    bool appeared_ = false;
    std::string title_;
    NavigationItem navigationItem_;
    TabBarItem tabBarItem_;
    bool hidesBottomBar_ = false;
    ViewController* parent_ = nullptr;  // the parent owns its children
    std::vector<std::shared_ptr<ViewController>> children_;
    std::shared_ptr<ViewController> presented_;
    std::weak_ptr<ViewController> presenting_;
    ModalPresentationStyle modalStyle_ = ModalPresentationStyle::FullScreen;
    bool presentedAnimated_ = false;
    std::string storyboardName_;
    std::string storyboardIdentifier_;
    struct SegueSpec {
        SegueKind kind;
        Factory destination;
    };
    std::map<std::string, SegueSpec> segues_;
};

}  // namespace platform::ui
