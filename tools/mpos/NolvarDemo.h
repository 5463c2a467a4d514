// The demo's Nolvar reader step: the emulated MX-series reader is plugged into the simulated
// jack, the reader manager identifies it as kind 16 and its adapter connects over the audio
// link; a swiped card is read to an "FF00" record, then a chip card runs the reader's EMV
// transaction to its online request and gives an "FC00" record. Records print masked.
#pragma once

#include <ostream>

namespace mpos {

// Returns 0 when the reader was identified and both cards were read.
int runNolvarDemo(std::ostream& out);

}  // namespace mpos
