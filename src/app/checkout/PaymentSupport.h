// The pieces the screens of the other ways to pay share are the checkout's own: this name
// forwards to them.
#pragma once

#include "app/checkout/CheckoutSupport.h"
