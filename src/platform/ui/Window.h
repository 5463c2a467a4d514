// The window: the root of a view tree, the home of the root view controller and of the
// views of presented controllers, and the keeper of the first responder.
#pragma once

#include <memory>

#include "platform/ui/View.h"

namespace platform::ui {

class TextInput;
class ViewController;

class Window : public View {
public:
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
    // True when `child`, one of the window's own subviews, lies under the view of a controller
    // presented full screen.
    bool isCovered(const View& child) const;

    void layoutSubviews() override;

private:
    friend class TextInput;
    friend class View;
    void setFirstResponder(const std::shared_ptr<TextInput>& r) { firstResponder_ = r; }
    // A subtree is leaving the window: a first responder inside it stops editing.
    void viewWillLeaveWindow(View& view);

    std::shared_ptr<ViewController> root_;
    std::weak_ptr<TextInput> firstResponder_;
};

}  // namespace platform::ui
