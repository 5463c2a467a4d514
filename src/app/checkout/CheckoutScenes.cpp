/*
 * Registers a factory for each checkout screen under its storyboard name and scene identifier, and
 * one for the receipt cell under its nib name. Each factory builds a new controller or cell on
 * every call. The storyboard can only build these scenes by name after this runs.
 */
#include "app/checkout/CheckoutScenes.h"

#include "app/checkout/BalanceEnquiryViewController.h"
#include "app/checkout/BankCarCheckViewController.h"
#include "app/checkout/BankCardBindViewController.h"
#include "app/checkout/MyBankListViewController.h"
#include "app/checkout/OrderReceiptViewController.h"
#include "app/checkout/OrderViewController.h"
#include "app/checkout/PayWayViewController.h"
#include "app/checkout/QuickPayOrderViewController.h"
#include "platform/ui/Storyboard.h"

namespace app {

void registerCheckoutScenes() {
    namespace ui = platform::ui;
    // Both names must match the lookups exactly. For example, embedPayWayChooser asks for
    // "Main"/"PayWayViewController" and gets no chooser when the scene cannot be built as a
    // PayWayViewController.
    ui::Storyboard::registerScene("Main", "OrderViewController",
                                  [] { return std::make_shared<OrderViewController>(); });
    ui::Storyboard::registerScene("Main", "BankCarCheckViewController",
                                  [] { return std::make_shared<BankCarCheckViewController>(); });
    ui::Storyboard::registerScene("Main", "PayWayViewController",
                                  [] { return std::make_shared<PayWayViewController>(); });
    ui::Storyboard::registerScene("Main", "BalanceEnquiryViewController",
                                  [] { return std::make_shared<BalanceEnquiryViewController>(); });
    ui::Storyboard::registerScene("QuickPay", "MyBankListViewController",
                                  [] { return std::make_shared<MyBankListViewController>(); });
    ui::Storyboard::registerScene("QuickPay", "BankCardBindViewController",
                                  [] { return std::make_shared<BankCardBindViewController>(); });
    ui::Storyboard::registerScene("QuickPay", "AddCardDetailInfoViewController",
                                  [] { return std::make_shared<AddCardDetailInfoViewController>(); });
    ui::Storyboard::registerScene("QuickPay", "QuickPayOrderViewController",
                                  [] { return std::make_shared<QuickPayOrderViewController>(); });
    // Nibs are keyed by name alone, with no storyboard, unlike the scenes above.
    ui::Storyboard::registerNib("OrderReceiptCell", [] { return std::make_shared<OrderReceiptCell>(); });
}

}  // namespace app
