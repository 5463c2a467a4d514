// The checkout's scenes of the storyboard "Main" ("OrderViewController",
// "BankCarCheckViewController") and the receipt's cell nib ("OrderReceiptCell").
#pragma once

namespace app {

void registerCheckoutScenes();

}  // namespace app
