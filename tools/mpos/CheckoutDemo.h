// The checkout part of the demo: an order of 12.34 yuan created on the platform as the recharge
// screen creates it, paid by card on the emulated Itavo audio reader in the simulated jack:
// the card read, the card check and the card-holder's verification, the PIN, a drawn
// signature, the payment and the receipt, saved to the photo album; then the same card's
// balance enquired on the same reader. PNGs of the screens.
#pragma once

#include <ostream>
#include <string>

#include "SimulatedWorld.h"

namespace mpos {

// Writes its pictures under `outDir`, those of the balance enquiry under `payDir`; returns the
// process exit status (0 when the order was paid, the receipt saved, the balance shown, and
// every picture written and free of cut or overlapping texts).
int runCheckoutDemo(std::ostream& out, const std::string& outDir, const std::string& payDir, SimulatedWorld& world);

}  // namespace mpos
