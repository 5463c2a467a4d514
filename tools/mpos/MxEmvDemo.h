// Demo step: a chip card through the MX-series reader's one-shot read and the EMV transaction
// controller to the online request, then the issuer's answer and the end of the transaction.
#pragma once

#include <ostream>

namespace mpos {

// 0 when the transaction reached the online request and finished approved.
int runMxEmvDemo(std::ostream& out);

}  // namespace mpos
