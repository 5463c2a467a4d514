/*
 * Applies the two process-wide screen settings to the shared application object, one setter call
 * for each.
 */
#include "app/shell/ScreenSettings.h"

#include "platform/ui/Application.h"

namespace app {

void ScreenSettings::enableKeyboardAvoidance() {
    platform::ui::Application::shared().setKeyboardAvoidanceEnabled(true);
}

void ScreenSettings::hideBackButtonTitles() {
    platform::ui::Application::shared().setBackButtonTitlePositionAdjustment(kHiddenBackTitleOffset);
}

}  // namespace app
