// The shell part of the demo: the application's window with the sign-in screen, the seeded
// merchant signed in by typing into it against the simulators of the demo's world, the
// position fix, the alert on loss of the network, a fingerprint sign-in after the return to
// sign-in, the diagnostic page, and PNGs of the screens.
#pragma once

#include <ostream>
#include <string>

#include "SimulatedWorld.h"

namespace mpos {

// Writes its pictures under `outDir`; returns the process exit status (0 when the tab root
// was reached and every picture written).
int runShellDemo(std::ostream& out, const std::string& outDir, SimulatedWorld& world);

}  // namespace mpos
