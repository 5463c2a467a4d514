// The top-ups in the demo: a phone top-up and a mobile-data plan, each for a number picked
// from the simulated contacts, up to the checkout, each screen as a PNG under the given folder
// with the driver's check of its texts.
#pragma once

#include <ostream>
#include <string>

#include "SimulatedWorld.h"

namespace mpos {

// Returns the process exit status: 0 when both top-ups reached the checkout, every picture was
// written and no text on them is cut or overlapping.
int runTopUpDemo(std::ostream& out, const std::string& outDir, SimulatedWorld& world);

}  // namespace mpos
