// An image: a resource name (drawn as a placeholder when no pixels were loaded) and, for
// photos, snapshots and codes, RGBA pixels with straight (not premultiplied) alpha.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::image {

struct Image {
    std::string name;  // resource name, empty for decoded or drawn images
    int width = 0;     // pixels
    int height = 0;
    double scale = 1;                // pixels per point
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, row by row

    bool hasPixels() const { return width > 0 && height > 0 && rgba.size() == std::size_t(width) * height * 4; }
    double pointWidth() const { return width / scale; }
    double pointHeight() const { return height / scale; }

    // A named resource image: the pixels the installed provider has for the name, else an
    // image recorded by name only (drawn as a neutral placeholder). Its name is kept either way.
    static std::shared_ptr<const Image> named(const std::string& name);

    // Where named images get their pixels (the application's resources); none: names only.
    // The provider is asked on the calling thread and returns nothing for names it lacks.
    using Provider = std::function<std::shared_ptr<const Image>(const std::string& name)>;
    static void setNamedProvider(Provider provider);
    // The provider installed now (empty when none), so a later one can hand on the names it lacks.
    static Provider namedProvider();
};

// The pixels of `image` inside the rectangle (clamped to the image); no pixels when nothing
// of it lies inside.
Image cropped(const Image& image, int x, int y, int width, int height);
// `image` resampled to width x height pixels at scale 1: each target pixel averages the source
// pixels it covers (the nearest one when enlarging).
Image scaled(const Image& image, int width, int height);

}  // namespace platform::image
