// The photo album: pictures saved by the application land as PNG files in the album folder,
// named in order: by default the current sandbox's Media/DCIM; on a desktop the album of the
// application's name in the user's pictures folder (see userPicturesFolder). Tests also make
// saves fail as a refused permission or a full disk would, with the error text the album
// reports.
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
    // The album folder set by setFolder, else <sandbox>/Media/DCIM.
    static std::filesystem::path folder();
    // Saves go to `folder` from now on (none: the sandbox's album again).
    static void setFolder(std::optional<std::filesystem::path> folder);
    // The user's pictures folder: XDG_PICTURES_DIR of the user's folder settings
    // ($XDG_CONFIG_HOME/user-dirs.dirs, else ~/.config/user-dirs.dirs), else ~/Pictures.
    static std::filesystem::path userPicturesFolder();
    // The album of `name` in the user's pictures folder.
    static std::filesystem::path userAlbumFolder(const std::string& name);
    // The pictures in the album, oldest first.
    static std::vector<std::filesystem::path> savedFiles();
    // From now on every save fails with `error` (none: saves work again).
    static void setFailure(std::optional<std::string> error);
    // Saves work, in the sandbox's album.
    static void reset();
};

// The "photos" section of the configuration: "backend" is "simulated" (the default: the
// sandbox's album and the simulated library) or "pictures": the album `albumName` in the user's
// pictures folder, and that folder as the library; "folder" names another pictures folder.
struct PhotoSettings {
    std::string backend = "simulated";
    std::string folder;
};
// Sets up the album and the library as the settings say; false, with the reason in `error`,
// for an unknown backend (nothing changes then).
bool installPhotoFolders(const PhotoSettings& settings, const std::string& albumName, std::string& error);

}  // namespace platform::device
