// The frame every screen test runs in: this thread as the main thread, a virtual clock, a key
// window of the screen's size, and everything UI-global reset afterwards.
#pragma once

#include <memory>

#include "platform/core/Clock.h"
#include "platform/ui/testing/UiDriver.h"

namespace platform::ui {
class Window;
}

namespace platform::ui::testing {

class UiTestScope {
  public:
    UiTestScope();
    ~UiTestScope();
    UiTestScope(const UiTestScope&) = delete;
    UiTestScope& operator=(const UiTestScope&) = delete;

    // The virtual clock.
    VirtualClock& clock() { return *clock_; }
    const std::shared_ptr<Window>& window() const { return window_; }
    UiDriver& driver() { return driver_; }

  private:
    std::shared_ptr<VirtualClock> clock_;
    ScopedClock scoped_;
    std::shared_ptr<Window> window_;
    UiDriver driver_;
};

}  // namespace platform::ui::testing
