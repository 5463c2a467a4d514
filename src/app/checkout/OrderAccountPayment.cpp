// The checkout's entry points for an order paid from the merchant's account balance: the code
// button, the pay button and the replies to the code request and the account payment.
#include "app/checkout/OrderViewController.h"

namespace app {

void OrderViewController::getMobileMacCode(platform::ui::Control&) {}

void OrderViewController::payFromAccount() {}

void OrderViewController::accountReply(const nlohmann::ordered_json&, RequestTypeCode) {}

}  // namespace app
