// The demo's reader step: the emulated Itavo reader is plugged into the simulated jack, the
// reader manager identifies it over the allowed kinds and sets up its adapter, a card is read
// through the manager, and the record is printed masked.
#pragma once

#include <ostream>

namespace mpos {

// Returns 0 when the reader was identified and the card read.
int runReaderDemo(std::ostream& out);

}  // namespace mpos
