#include "app/checkout/CheckoutScenes.h"

#include "app/checkout/BankCarCheckViewController.h"
#include "app/checkout/OrderReceiptViewController.h"
#include "app/checkout/OrderViewController.h"
#include "platform/ui/Storyboard.h"

namespace app {

void registerCheckoutScenes() {
    namespace ui = platform::ui;
    ui::Storyboard::registerScene("Main", "OrderViewController",
                                  [] { return std::make_shared<OrderViewController>(); });
    ui::Storyboard::registerScene("Main", "BankCarCheckViewController",
                                  [] { return std::make_shared<BankCarCheckViewController>(); });
    ui::Storyboard::registerNib("OrderReceiptCell", [] { return std::make_shared<OrderReceiptCell>(); });
}

}  // namespace app
