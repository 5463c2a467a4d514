// The MX-series reader link part of the demo: the device executor sends the cancel-and-reset
// command to the emulated reader over the loopback and both frames are printed in hex.
#pragma once

#include <ostream>

namespace mpos {

// Returns the process exit status (0 when the reader answered the command with success).
int runMxLinkDemo(std::ostream& out);

}  // namespace mpos
