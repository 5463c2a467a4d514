// The photo library as a picture source: the person's permission for it and the picture the
// person picks when the library is opened. Simulated by default: tests and tools set the
// permission and name the picture file the person will pick (none: the person closes the
// library). On a desktop the library is a folder (the user's pictures folder): its pictures
// are listed for the person to pick from on the platform's picker screen.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform::device {

enum class PhotoAuthorization { NotDetermined, Restricted, Denied, Authorized };

class PhotoLibrary {
  public:
    static PhotoAuthorization authorizationStatus();
    static void setAuthorizationStatus(PhotoAuthorization status);

    // The picture the person picks from now on; none: the person closes the library.
    static void setPickedImageFile(std::optional<std::string> path);
    // Opens the library for a pick: the picked file, or nothing when the person closed it or
    // access is denied or restricted. Access not yet determined is asked for, and granted.
    static std::optional<std::string> pickImageFile();
    // How often the library was opened for a pick.
    static int picks();

    // The library is `folder` from now on (none: the simulated pick again). A desktop asks no
    // permission: with a folder, access counts as granted.
    static void setFolder(std::optional<std::filesystem::path> folder);
    static std::optional<std::filesystem::path> folder();
    // The pictures (PNG and JPEG files) in the folder and the folders inside it, newest first,
    // at most `limit` of them; none without a folder.
    static std::vector<std::filesystem::path> pictureFiles(std::size_t limit = 120);

    // Not determined, nothing to pick, no folder.
    static void reset();
};

}  // namespace platform::device
