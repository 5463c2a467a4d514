/*
 * Holds the application-wide state in one function-local static. Screen size and scale come from
 * the device facts until they are set here. Windows are recorded in windows_ as they become key,
 * and key_ tracks the current key window without owning it.
 */
#include "platform/ui/Application.h"

#include <algorithm>

#include "platform/device/DeviceInfo.h"
#include "platform/ui/Window.h"

namespace platform::ui {

Application& Application::shared() {
    static Application app;
    return app;
}

// A window joins windows_ only the first time it becomes key; later calls just move the weak key_
// pointer.
void Application::makeKey(const std::shared_ptr<Window>& w) {
    if (std::find(windows_.begin(), windows_.end(), w) == windows_.end()) windows_.push_back(w);
    key_ = w;
}

Rect Application::screenBounds() const {
    if (screen_) return *screen_;
    auto s = device::DeviceInfo::values().screenBoundsPoints;
    return {0, 0, s.width, s.height};
}

double Application::screenScale() const { return scale_ ? *scale_ : device::DeviceInfo::values().screenScale; }

void Application::reset() {
    // The list is taken out and emptied before the root view controllers are cleared, so windows_
    // and key_ are already empty while those clears run.
    auto windows = std::move(windows_);
    windows_.clear();
    key_.reset();
    for (auto& w : windows) w->setRootViewController(nullptr);
    statusBar_ = StatusBarStyle::Default;
    keyboardAvoidance_ = false;
    backTitleOffset_ = {};
    badge_ = 0;
    inputLanguage_ = kDefaultInputLanguage;
    screen_.reset();
    scale_.reset();
}

}  // namespace platform::ui
