// The application object: its windows, the key window, the screen size and the status bar.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"

namespace platform::ui {

class Window;

enum class StatusBarStyle { Default, LightContent };

class Application {
  public:
    static Application& shared();

    // The screen in points and its scale: the device facts' unless set here.
    Rect screenBounds() const;
    void setScreenBounds(const Rect& r) { screen_ = r; }
    double screenScale() const;
    void setScreenScale(double s) { scale_ = s; }

    std::shared_ptr<Window> keyWindow() const { return key_.lock(); }
    const std::vector<std::shared_ptr<Window>>& windows() const { return windows_; }

    StatusBarStyle statusBarStyle() const { return statusBar_; }
    void setStatusBarStyle(StatusBarStyle s) { statusBar_ = s; }
    // Keyboard avoidance for every text field: while one edits, its screen is lifted so the
    // keyboard does not cover it (see Window).
    bool isKeyboardAvoidanceEnabled() const { return keyboardAvoidance_; }
    void setKeyboardAvoidanceEnabled(bool on) { keyboardAvoidance_ = on; }
    // The bar-button appearance's offset of back-button titles; an offset that moves the title
    // off its bar hides the titles, leaving the arrow.
    Point backButtonTitlePositionAdjustment() const { return backTitleOffset_; }
    void setBackButtonTitlePositionAdjustment(Point offset) { backTitleOffset_ = offset; }
    // The primary language of the keyboard's current input mode ("zh-Hans" until the person
    // switches; "emoji" on the emoji keyboard).
    const std::string& textInputModePrimaryLanguage() const { return inputLanguage_; }
    void setTextInputModePrimaryLanguage(std::string language) { inputLanguage_ = std::move(language); }
    int applicationIconBadgeNumber() const { return badge_; }
    void setApplicationIconBadgeNumber(int n) { badge_ = n; }

    // Drops every window and the screen settings (test fixtures, between tests).
    void reset();

  private:
    friend class Window;
    void makeKey(const std::shared_ptr<Window>& w);

    std::optional<Rect> screen_;
    std::optional<double> scale_;
    std::vector<std::shared_ptr<Window>> windows_;
    std::weak_ptr<Window> key_;
    StatusBarStyle statusBar_ = StatusBarStyle::Default;
    bool keyboardAvoidance_ = false;
    Point backTitleOffset_;
    int badge_ = 0;
    static constexpr const char* kDefaultInputLanguage = "zh-Hans";
    std::string inputLanguage_ = kDefaultInputLanguage;
};

}  // namespace platform::ui
