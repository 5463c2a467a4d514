// The application's navigation controller: white 17-point titles, and the older systems'
// blue bar tint.
#pragma once

#include "platform/ui/NavigationController.h"

namespace app {

class MarovellNavigationController : public platform::ui::NavigationController {
  public:
    using NavigationController::NavigationController;
    std::string className() const override { return "MarovellNavigationController"; }
    void viewDidLoad() override;
};

}  // namespace app
