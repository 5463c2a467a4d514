// The scenes of the service orders: the recharge forms, the account transfer, the transfer to a
// bank card, the credit-card repayment and the QR-code collection.
#pragma once

namespace app {

void registerServiceOrderScenes();

}  // namespace app
