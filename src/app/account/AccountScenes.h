// The account area's scenes in the storyboard "Main": the hub at the root of the account tab,
// and every screen it and the card screens open by identifier.
#pragma once

namespace app {

// Registers the scenes (replacing the shell's plain reader list under "MyCreditCardMachineVC").
// The transfer and repayment forms keep a scene registered before; otherwise a plain screen of
// that name takes the card.
void registerAccountScenes();

}  // namespace app
