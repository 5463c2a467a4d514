/*
 * Styles the navigation bar on load: white 17-point system titles, plus a fixed bar tint only
 * where DeviceCategory::isIOS6() holds.
 */
#include "app/shell/MarovellNavigationController.h"

#include "app/util/DeviceCategory.h"

namespace app {

namespace ui = platform::ui;

void MarovellNavigationController::viewDidLoad() {
    NavigationController::viewDidLoad();
    navigationBar()->setTitleTextAttributes(ui::Color::white(), ui::Font::system(17));
    if (DeviceCategory::isIOS6()) navigationBar()->setTintColor(ui::Color::hex("4082C5"));
}

}  // namespace app
