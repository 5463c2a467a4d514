// Demo step: the emulated Dacoria BLE reader on the simulated radio is found, connected and
// swiped through the driver; the card dictionary is printed with card data masked.
#pragma once

#include <ostream>

namespace mpos {

// 0 when the card read came back whole, 1 otherwise.
int runDacoriaDemo(std::ostream& out);

}  // namespace mpos
