// The other ways to pay in the demo: quick pay from the checkout with the bound card and with a card entered in
// the forms, and scan-to-pay on a generated payment code, each screen as a PNG under the given
// folder with the driver's check of its texts.
#pragma once

#include <ostream>
#include <string>

#include "SimulatedWorld.h"

namespace mpos {

// Returns the process exit status: 0 when every road was walked and every picture written.
int runPayDemo(std::ostream& out, const std::string& outDir, SimulatedWorld& world);

}  // namespace mpos
