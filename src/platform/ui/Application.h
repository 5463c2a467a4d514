// The application object: its windows, the key window, the screen size and the status bar.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/Geometry.h"

namespace platform::ui {

class Window;

enum class StatusBarStyle { Default, LightContent };

class Application {
public:
    static Application& shared();

    // The screen in points (a 4-inch phone unless set otherwise).
    Rect screenBounds() const { return screen_; }
    void setScreenBounds(const Rect& r) { screen_ = r; }
    double screenScale() const { return scale_; }
    void setScreenScale(double s) { scale_ = s; }

    std::shared_ptr<Window> keyWindow() const { return key_.lock(); }
    const std::vector<std::shared_ptr<Window>>& windows() const { return windows_; }

    StatusBarStyle statusBarStyle() const { return statusBar_; }
    void setStatusBarStyle(StatusBarStyle s) { statusBar_ = s; }
    int applicationIconBadgeNumber() const { return badge_; }
    void setApplicationIconBadgeNumber(int n) { badge_ = n; }

    // Drops every window (test fixtures, between tests).
    void reset();

private:
    friend class Window;
    void makeKey(const std::shared_ptr<Window>& w);
    void forget(const Window* w);

    Rect screen_{0, 0, 320, 568};
    double scale_ = 2;
    std::vector<std::shared_ptr<Window>> windows_;
    std::weak_ptr<Window> key_;
    StatusBarStyle statusBar_ = StatusBarStyle::Default;
    int badge_ = 0;
};

}  // namespace platform::ui
