// The frame every screen test runs in: this thread as the main thread, a virtual clock, a key
// window of the screen's size, the default double click, and everything UI-global reset
// afterwards. A wait for a condition may run the clock to the end of a view's move, as to a
// timer's deadline.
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
