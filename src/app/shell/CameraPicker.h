// Taking a picture with the camera: the picker, or, when the camera may not be used, the alert
// that offers the settings.
#pragma once

#include <memory>

#include "platform/ui/Geometry.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/ViewController.h"

namespace app {

// Presents over `host` a camera picker with a crop box of `crop` whose pictures go to
// `delegate`, kept in `picker` from before it shows. When the camera's permission is refused or
// restricted, presents instead the alert that offers the settings, leaves `picker` as it was and
// answers false.
bool presentCameraPicker(platform::ui::ViewController& host,
                         std::shared_ptr<platform::ui::ImagePickerController>& picker,
                         std::weak_ptr<platform::ui::ImagePickerControllerDelegate> delegate, platform::ui::Size crop);

}  // namespace app
