// The scenes of the other ways to pay are registered with the checkout's: this name does the
// same as registerCheckoutScenes.
#pragma once

#include "app/checkout/CheckoutScenes.h"

namespace app {

inline void registerPaymentScenes() { registerCheckoutScenes(); }

}  // namespace app
