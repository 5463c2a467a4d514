// The MX-series device part of the demo: the driver connects to the emulated VA11 reader, reads
// its device information, and runs the reader adapter's one-shot read of a swiped card; the
// frames and the result (card data masked) are printed.
#pragma once

#include <ostream>

namespace mpos {

// Returns the process exit status (0 when the read came back with card data).
int runMxDeviceDemo(std::ostream& out);

}  // namespace mpos
