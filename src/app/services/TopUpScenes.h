// The phone and mobile-data top-ups in the storyboard "Main", under the identifiers the service
// home opens them by.
#pragma once

namespace app {

void registerTopUpScenes();

}  // namespace app
