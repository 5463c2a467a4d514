// The smoke road in the demo: the merchant signs in, binds the Dacoria reader in
// the reader list, recharges 12.34 yuan by card on it, and the checkout reads the chip card of
// the emulated reader on the simulated radio, verifies the card-holder, takes the PIN and the
// signature and pays; each screen is a PNG under the given folder.
#pragma once

#include <ostream>
#include <string>

#include "SimulatedWorld.h"

namespace mpos {

// Returns the process exit status: 0 when the payment went through with the amount the reader
// was given, every picture was written and no text on them is cut or overlapping.
int runSmokeDemo(std::ostream& out, const std::string& outDir, SimulatedWorld& world);

}  // namespace mpos
