// The gateway part of the demo: the platform and mall simulators on loopback, the seeded
// merchant signed in through the operation builders, and the reply fields printed.
#pragma once

#include <ostream>

namespace mpos {

// Returns the process exit status (0 when every exchange was answered with "0000").
int runGatewayDemo(std::ostream& out);

}  // namespace mpos
