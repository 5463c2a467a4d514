/*
 * Registers the phone and mobile-data top-ups in the storyboard "Main". Each factory makes a new
 * controller per instantiation.
 */
#include "app/services/TopUpScenes.h"

#include "app/services/FlowRechargeViewController.h"
#include "app/services/PhoneRechargeViewController.h"
#include "platform/ui/Storyboard.h"

namespace app {

void registerTopUpScenes() {
    namespace ui = platform::ui;
    ui::Storyboard::registerScene("Main", "PhoneRechargeViewController",
                                  [] { return std::make_shared<PhoneRechargeViewController>(); });
    // This identifier differs from the class name, so the data top-up must be opened as
    // "FlowRechargeID".
    ui::Storyboard::registerScene("Main", "FlowRechargeID",
                                  [] { return std::make_shared<FlowRechargeViewController>(); });
}

}  // namespace app
