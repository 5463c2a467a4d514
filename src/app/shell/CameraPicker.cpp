/*
 * Presents the camera picker, or, when camera access is refused or restricted, an alert whose
 * first action opens the system settings.
 */
#include "app/shell/CameraPicker.h"

#include "platform/device/Camera.h"
#include "platform/net/UrlOpener.h"
#include "platform/ui/AlertController.h"

namespace app {

namespace ui = platform::ui;

bool presentCameraPicker(ui::ViewController& host, std::shared_ptr<ui::ImagePickerController>& picker,
                         std::weak_ptr<ui::ImagePickerControllerDelegate> delegate, ui::Size crop) {
    using platform::device::CameraAuthorization;
    const auto status = platform::device::Camera::authorizationStatus();
    // Any other status, undetermined included, goes on to the picker.
    if (status == CameraAuthorization::Restricted || status == CameraAuthorization::Denied) {
        auto alert = ui::AlertController::create("相机权限未开启?", "");
        alert->addAction({"去开启", ui::AlertActionStyle::Default, [](const ui::AlertAction&) {
                              platform::UrlOpener::shared().openURL(platform::UrlOpener::kOpenSettingsURLString);
                          }});
        alert->addAction({"取消", ui::AlertActionStyle::Cancel, {}});
        host.presentViewController(alert, true);
        return false;
    }
    // The picker is stored in the caller's reference before it is presented, so the caller already
    // holds it while it is showing.
    picker = std::make_shared<ui::ImagePickerController>();
    picker->setDelegate(std::move(delegate));
    picker->setSourceType(ui::ImagePickerSourceType::Camera);
    picker->setCropSize(crop);
    host.presentViewController(picker, true);
    return true;
}

}  // namespace app
