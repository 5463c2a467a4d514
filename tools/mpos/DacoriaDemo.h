// Demo step: the Dacoria reader's manager finds the merchant's bound reader (the emulated
// "RW00001234" on the simulated radio) by its name, connects, resets it and reads a card as
// the checkout asks; the HUDs and notices are printed as they come, the record masked.
#pragma once

#include <ostream>

#include "SimulatedWorld.h"

namespace mpos {

// 0 when the card record came back, 1 otherwise.
int runDacoriaDemo(std::ostream& out, SimulatedWorld& world);

}  // namespace mpos
