// The process-wide screen settings the start-up switches on, as the shell provides them:
// keyboard avoidance for every text field, and back-button titles moved out of sight so
// navigation bars show only the arrow.
#pragma once

#include "app/startup/StartupSeams.h"
#include "platform/ui/Geometry.h"

namespace app {

class ScreenSettings final : public ScreenSettingsSeam {
  public:
    // Far enough off any bar that no back title is ever seen.
    static constexpr platform::ui::Point kHiddenBackTitleOffset{-2147483648.0, -2147483648.0};

    void enableKeyboardAvoidance() override;
    void hideBackButtonTitles() override;
};

}  // namespace app
