// The MX-series reader over its two transports in the demo: the emulated reader on the
// simulated audio jack powers on, launches and answers the cancel-and-reset command (1D08);
// then the same command over the simulated radio.
#pragma once

#include <ostream>

namespace mpos {

// Each returns the process exit status (0 when the reader answered with success).
int runMxAudioDemo(std::ostream& out);
int runMxBleDemo(std::ostream& out);

}  // namespace mpos
