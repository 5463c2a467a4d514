// The mall in the demo: the home, a category's goods, a goods item's detail, the in-mall cart
// and its confirmation, the consignee, the way to pay, the mall's order at the checkout, the
// orders, the cart screen and the goods editor with a photo from the simulated camera, each as
// a PNG under the given folder with the driver's check of its texts.
#pragma once

#include <ostream>
#include <string>

#include "SimulatedWorld.h"

namespace mpos {

// Returns the process exit status: 0 when every step was walked, every picture written and
// no text on them cut or overlapping.
int runMallDemo(std::ostream& out, const std::string& outDir, SimulatedWorld& world);

}  // namespace mpos
