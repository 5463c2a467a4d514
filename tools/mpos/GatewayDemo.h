// The gateway part of the demo: the seeded merchant signed in through the operation builders
// against the simulators of the demo's world, and the reply fields printed.
#pragma once

#include <ostream>

#include "SimulatedWorld.h"

namespace mpos {

// Returns the process exit status (0 when every exchange was answered with "0000").
int runGatewayDemo(std::ostream& out, SimulatedWorld& world);

}  // namespace mpos
