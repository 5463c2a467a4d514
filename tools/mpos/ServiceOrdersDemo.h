// The service orders part of the demo: a personal recharge chosen on both choosers (pay-way
// sheet, reader kind) and paid by card on the emulated Itavo audio reader through the checkout,
// the account transfer, the transfer to a bank card and the credit-card repayment up to the
// checkout, and a QR collection: the payment code, enlarged, and a collection's result. PNGs of
// the screens under the given folder.
#pragma once

#include <ostream>
#include <string>

#include "SimulatedWorld.h"

namespace mpos {

// Returns the process exit status: 0 when every order reached its next screen, the recharge was
// paid, and every picture was written free of cut or overlapping texts.
int runServiceOrdersDemo(std::ostream& out, const std::string& outDir, SimulatedWorld& world);

}  // namespace mpos
