// The demo's BLE reader step: the screens set the reader manager up for kind 2; the Itavo BLE
// adapter finds the merchant's bound "KT…" reader on the simulated radio, opens the link and
// announces it; the read goes through the reader manager and comes back as one record,
// printed masked; the checkout's "closeBluetooth" closes the link.
#pragma once

#include <ostream>

#include "SimulatedWorld.h"

namespace mpos {

// Returns 0 when the reader was found, opened, the card read and the link closed.
int runBleReaderDemo(std::ostream& out, SimulatedWorld& world);

}  // namespace mpos
