// The demo's BLE reader step: an emulated "KT…" reader advertises on the simulated radio; the
// BLE session finds it, opens it by its identifier, reads an IC card and closes the link, as
// the BLE reader adapter does. The card is printed masked.
#pragma once

#include <ostream>

namespace mpos {

// Returns 0 when the reader was found, opened and the card read.
int runBleReaderDemo(std::ostream& out);

}  // namespace mpos
