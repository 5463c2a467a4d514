// The mall's scenes in the storyboard "Main": the mall at the root of tab 1, the cart and the
// goods editor.
#pragma once

namespace app {

void registerMallScenes();

}  // namespace app
