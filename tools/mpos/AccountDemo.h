// The account area in the demo: the hub, the quick-pay code, the bank cards with a new card
// bound through the four pickers, a withdrawal with its password overlay, the records and a
// record's details, the messages, the password change, the card readers and the identity
// steps, each as a PNG under the given folder with the driver's check of its texts.
#pragma once

#include <ostream>
#include <string>

#include "SimulatedWorld.h"

namespace mpos {

// Returns the process exit status: 0 when every road was walked, every picture written and
// no text on them cut or overlapping.
int runAccountDemo(std::ostream& out, const std::string& outDir, SimulatedWorld& world);

}  // namespace mpos
