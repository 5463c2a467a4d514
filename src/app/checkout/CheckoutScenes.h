// The checkout's scenes: of the storyboard "Main" the checkout "OrderViewController", the
// card-holder verification "BankCarCheckViewController", the reader-kind chooser
// "PayWayViewController" and the card balance enquiry "BalanceEnquiryViewController"; of the
// storyboard "QuickPay" the bound-card list, the two card forms and the quick-pay order; and
// the receipt's cell nib "OrderReceiptCell".
#pragma once

namespace app {

void registerCheckoutScenes();

}  // namespace app
