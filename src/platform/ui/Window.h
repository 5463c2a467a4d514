// The window: the root of a view tree, the home of the root view controller and of the
// views of presented controllers, and the keeper of the first responder.
#pragma once

#include <memory>

#include "platform/ui/DoubleClick.h"
#include "platform/ui/View.h"

namespace platform::ui {

class TextInput;
class ViewController;

class Window : public View {
  public:
    // The system keyboard's height in portrait, in points.
    static constexpr double kKeyboardHeight = 216;
    // Space kept between an edited field and the keyboard when the screen is lifted.
    static constexpr double kKeyboardGap = 10;

    explicit Window(Rect frame);
    ~Window() override;

    std::string kind() const override { return "Window"; }

    const std::shared_ptr<ViewController>& rootViewController() const { return root_; }
    // Replaces the root controller: its view fills the window and it appears when the window
    // is visible.
    void setRootViewController(std::shared_ptr<ViewController> vc);
    // Makes this the application's key window and shows it.
    void makeKeyAndVisible();
    bool isKeyWindow() const;

    // The controller a person sees: the root, through presented controllers and containers.
    std::shared_ptr<ViewController> topViewController() const;

    std::shared_ptr<TextInput> firstResponder() const { return firstResponder_.lock(); }
    // The custom keyboard of the first responder, shown at the bottom of the window while it
    // edits; none for fields that use the system keyboard.
    std::shared_ptr<View> shownInputView() const { return inputView_.lock(); }
    // How far the screen holding the first responder is lifted so that the keyboard does not
    // cover it (keyboard avoidance on, see Application); 0 otherwise.
    double keyboardLift() const { return keyboardLift_; }
    // True when `child`, one of the window's own subviews, lies under the view of a controller
    // presented full screen.
    bool isCovered(const View& child) const;
    // The clicks the last click that put a panel away takes with it (TouchInput).
    SpentClicks& spentClicks() { return spentClicks_; }

    void layoutSubviews() override;

  private:
    friend class TextInput;
    friend class View;
    void setFirstResponder(const std::shared_ptr<TextInput>& r);
    // Puts the lifted screen back, then lifts the one holding the new first responder if the
    // keyboard would cover it.
    void updateKeyboardLift();
    void updateInputView();
    // A subtree is leaving the window: a first responder inside it stops editing.
    void viewWillLeaveWindow(View& view);

    std::shared_ptr<ViewController> root_;
    std::weak_ptr<TextInput> firstResponder_;
    std::weak_ptr<View> lifted_;
    std::weak_ptr<View> inputView_;
    double keyboardLift_ = 0;
    SpentClicks spentClicks_;
};

}  // namespace platform::ui
