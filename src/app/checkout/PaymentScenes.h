// The scenes of the other ways to pay: the reader-kind chooser and the card balance enquiry of
// the storyboard "Main", and the quick-pay scenes of the storyboard "QuickPay".
#pragma once

namespace app {

void registerPaymentScenes();

}  // namespace app
