/*
 * Registers a factory for each service order screen under a storyboard and identifier, so
 * instantiating that name builds the given class. The six form scenes go under "Main" and the two
 * collection screens under "Nib".
 */
#include "app/services/ServiceOrderScenes.h"

#include "app/services/CreditCardPayViewController.h"
#include "app/services/JingDongCodeViewController.h"
#include "app/services/JingDongFViewController.h"
#include "app/services/RechargeFixedViewControllers.h"
#include "app/services/RechargeViewController.h"
#include "app/services/TransferViewController.h"
#include "platform/ui/Storyboard.h"

namespace app {

namespace {

// Each instantiation gets a new, default-constructed T.
template <class T>
void scene(const char* storyboard, const char* identifier) {
    platform::ui::Storyboard::registerScene(storyboard, identifier, [] { return std::make_shared<T>(); });
}

}  // namespace

void registerServiceOrderScenes() {
    scene<RechargeViewController>("Main", "RechargeViewController");
    scene<TransferAccountViewController>("Main", "TransferAccountViewController");
    scene<RechargeFixedViewController>("Main", "RechargeFixedViewController");
    // The card forms replace the account area's plain screens of these names.
    scene<TransferViewController>("Main", "TransferViewController");
    scene<CreditCardPayViewController>("Main", "CreditCardPayViewController");
    scene<CreditCardPayDetailViewController>("Main", "CreditCardPayDetailViewController");
    // The collection screens come from nibs of their class names.
    scene<JingDongFViewController>("Nib", "JingDongFViewController");
    scene<JingDongCodeViewController>("Nib", "JingDongCodeViewController");
}

}  // namespace app
