#include "platform/ui/Application.h"

#include <algorithm>

#include "platform/ui/Window.h"

namespace platform::ui {

Application& Application::shared() {
    static Application app;
    return app;
}

void Application::makeKey(const std::shared_ptr<Window>& w) {
    if (std::find(windows_.begin(), windows_.end(), w) == windows_.end()) windows_.push_back(w);
    key_ = w;
}

void Application::forget(const Window* w) {
    windows_.erase(std::remove_if(windows_.begin(), windows_.end(), [w](auto& x) { return x.get() == w; }),
                   windows_.end());
}

void Application::reset() {
    auto windows = std::move(windows_);
    windows_.clear();
    key_.reset();
    for (auto& w : windows) w->setRootViewController(nullptr);
    statusBar_ = StatusBarStyle::Default;
    badge_ = 0;
}

}  // namespace platform::ui
