// The photo album: pictures saved by the application land as PNG files in the album folder of
// the current sandbox (Media/DCIM), named in order. Simulated: tests make saves fail as a
// refused permission or a full disk would, with the error text the album reports.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/image/Image.h"

namespace platform::device {

class PhotoAlbum {
  public:
    // The error text (none on success).
    using Completion = std::function<void(const std::optional<std::string>& error)>;

    // Saves `image` and calls `completion` once on the main loop. An image without pixels, a
    // file that cannot be written and a refusal set by setFailure are errors; nothing is kept
    // then.
    static void writeImageToSavedPhotosAlbum(const image::Image& image, Completion completion);
    // <sandbox>/Media/DCIM.
    static std::filesystem::path folder();
    // The pictures in the album, oldest first.
    static std::vector<std::filesystem::path> savedFiles();
    // From now on every save fails with `error` (none: saves work again).
    static void setFailure(std::optional<std::string> error);
    // Saves work.
    static void reset();
};

}  // namespace platform::device
