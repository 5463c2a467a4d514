// The service home's scenes of the storyboard "Main": the home itself, the announcement pages
// and the note page; and the service area's pictures.
#pragma once

namespace app {

void registerServiceScenes();

}  // namespace app
