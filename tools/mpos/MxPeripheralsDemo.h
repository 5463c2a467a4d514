// The MX-series reader's display and printer in the demo: the emulated display shows a menu whose
// pick (made by the scripted card-holder) comes back to the caller, and a receipt image prints on
// the emulated printer. The screen and the paper are written as PNG files under `outDir`.
#pragma once

#include <ostream>
#include <string>

namespace mpos {

// Returns the process exit status (0 when the pick came back and the receipt printed).
int runMxPeripheralsDemo(std::ostream& out, const std::string& outDir);

}  // namespace mpos
