// The application's own pictures (icon, head photo frame and default head, logos, row icons,
// choice marks, the eye), drawn once when first named and kept. Installed with the shell.
#pragma once

namespace app {

void installShellImages();

}  // namespace app
