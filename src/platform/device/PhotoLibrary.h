// The photo library as a picture source: the person's permission for it and the picture the
// person picks when the library is opened. Simulated: tests and tools set the permission and
// name the picture file the person will pick (none: the person closes the library).
#pragma once

#include <optional>
#include <string>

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

    // Not determined, nothing to pick.
    static void reset();
};

}  // namespace platform::device
