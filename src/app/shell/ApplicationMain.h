// What the process entry does, headless: puts the shell in place, shows the initial scene of
// "Main" (the login navigation with the sign-in screen) in a new key window, and launches the
// application delegate with the shell's screen settings. Main thread.
#pragma once

#include <memory>

#include "app/startup/AppDelegate.h"

namespace app {

// Returns the launched delegate, also installed as AppDelegate::shared(), its window set.
// Seams left empty get the shell's screen settings, the shared reader manager and the
// start-up's defaults.
std::shared_ptr<AppDelegate> launchApplication(StartupSeams seams = {});

}  // namespace app
