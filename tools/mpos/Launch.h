// Launches the application headless: the application delegate's launch steps, then the main
// loop until both start-up replies are handled; prints what the application learned.
#pragma once

#include <ostream>
#include <string>

#include "SimulatedWorld.h"
#include "WindowRun.h"

namespace mpos {

// Against the simulators of `world`, printing each start-up exchange as the platform saw it.
// Returns 0 when the start-up exchanges ended and the simulator answered each without refusing it.
int runStartupDemo(std::ostream& out, SimulatedWorld& world);

// Against the platform named by the configuration file (`mpos run --config FILE`). Headless
// (no `window`, or no display to open one on): returns 0 when the platform answered every
// start-up exchange without refusing it; otherwise 1 (2 for a configuration that cannot be
// used), with one line on stderr saying why. With a window: runs until it is closed.
int runApplication(std::ostream& out, const std::string& configFile, const WindowRunOptions* window = nullptr);

}  // namespace mpos
