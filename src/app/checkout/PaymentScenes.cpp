/*
 * Registers the factories of five payment scenes with the platform storyboard: the reader-kind
 * chooser under "Main" and four quick-pay screens under "QuickPay". Each scene is looked up by its
 * storyboard name and identifier.
 */
#include "app/checkout/PaymentScenes.h"

#include "app/checkout/BankCardBindViewController.h"
#include "app/checkout/MyBankListViewController.h"
#include "app/checkout/PayWayViewController.h"
#include "app/checkout/QuickPayOrderViewController.h"
#include "platform/ui/Storyboard.h"

namespace app {

void registerPaymentScenes() {
    namespace ui = platform::ui;
    // Each factory makes a new controller every time it runs, so no state carries over between two
    // loads of one scene.
    ui::Storyboard::registerScene("Main", "PayWayViewController",
                                  [] { return std::make_shared<PayWayViewController>(); });
    ui::Storyboard::registerScene("QuickPay", "MyBankListViewController",
                                  [] { return std::make_shared<MyBankListViewController>(); });
    ui::Storyboard::registerScene("QuickPay", "BankCardBindViewController",
                                  [] { return std::make_shared<BankCardBindViewController>(); });
    ui::Storyboard::registerScene("QuickPay", "AddCardDetailInfoViewController",
                                  [] { return std::make_shared<AddCardDetailInfoViewController>(); });
    ui::Storyboard::registerScene("QuickPay", "QuickPayOrderViewController",
                                  [] { return std::make_shared<QuickPayOrderViewController>(); });
}

}  // namespace app
