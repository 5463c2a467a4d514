// The service area's own pictures (the menu's service icons, the entries on the advertisement
// band, the guide's pages and its button), drawn once when first named; other names go on to
// the provider installed before.
#pragma once

namespace app {

void installServiceImages();

}  // namespace app
