// The rest of the shell in the demo: registration with its countdown, password recovery, the
// settings drawer with a head photo taken by the camera and uploaded, its panels and share
// sheets, the web pages the simulator serves, and the shared controls (keypads, choice row,
// notice, switches, placeholder text, pull-to-refresh logo, header view), each as a PNG under
// the given folder with the driver's check of its texts.
#pragma once

#include <ostream>
#include <string>

#include "SimulatedWorld.h"

namespace mpos {

// Returns the process exit status: 0 when every road was walked and every picture written.
int runShellScreensDemo(std::ostream& out, const std::string& outDir, SimulatedWorld& world);

}  // namespace mpos
