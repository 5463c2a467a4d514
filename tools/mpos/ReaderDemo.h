// The demo's reader step: the emulated Itavo reader on the simulated jack is identified and
// reads a swiped card through the audio session; the record is printed masked.
#pragma once

#include <ostream>

namespace mpos {

// Returns 0 when the reader was identified and the card read.
int runReaderDemo(std::ostream& out);

}  // namespace mpos
