// The service home in the demo: its first-run guide, the grid, the update offer of a newer
// version from the simulated distribution service, and the small pages (utilities, the
// lending and advertiser pages), each as a PNG under the given folder with the driver's check
// of its texts.
#pragma once

#include <ostream>
#include <string>

#include "SimulatedWorld.h"

namespace mpos {

// Returns the process exit status: 0 when every step was walked, every picture written and no
// text on them cut or overlapping.
int runServicesDemo(std::ostream& out, const std::string& outDir, SimulatedWorld& world);

}  // namespace mpos
