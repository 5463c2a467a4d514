// Real-name verification in four pushed steps: the name and ID number, then a head photo and
// the two sides of the ID card, each taken with the camera (cropped 200 x 280), uploaded as a
// JPEG, and moving on only once the server took it. Photos live in their screen only: nothing
// of them is stored on the device.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/gateway/RequestTypeCode.h"
#include "app/gateway/ResponseData.h"
#include "platform/text/Bytes.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {
class Button;
class ImageView;
class Label;
class ProgressHUD;
}  // namespace platform::ui

namespace app {

class Request;

class PerfectInformationViewController : public platform::ui::ViewController,
                                         public platform::ui::TextFieldDelegate,
                                         public ResponseData {
  public:
    static constexpr int kNameTag = 1000991;

    std::string className() const override { return "PerfectInformationViewController"; }

    // 1 to 16 characters, each from U+4E00 to U+9FA5.
    static bool validateRealNameCNorUK(const std::string& name);

    void viewDidLoad() override;
    void textFieldDidEndEditing(platform::ui::TextField& field) override;
    // The confirm button.
    void TakingPictures();
    void responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) override;

    // Set by the hub before the push.
    std::string realNameStr;
    std::string IDstr;

    std::shared_ptr<platform::ui::TextField> accountTextField, IdTextField;
    std::shared_ptr<platform::ui::Button> comfirtButton;
    std::shared_ptr<Request> requst;
    std::shared_ptr<platform::ui::ProgressHUD> hud;

  private:
    bool sending_ = false;
};

// What differs between the three photo steps.
struct IdentityPhotoStep {
    const char* className;
    const char* titleKey;
    const char* imageViewName;
    const char* hint;  // what to photograph
    void (Request::*upload)(platform::ByteView);
    const char* next;  // storyboard identifier of the next step; null: back to the hub
    bool titleOnBar;   // the title as a label laid on the navigation bar
};

class IdentityPhotoViewController : public platform::ui::ViewController,
                                    public ResponseData,
                                    public platform::ui::ImagePickerControllerDelegate {
  public:
    // The camera's crop box, in points: the photo is delivered at this size.
    static constexpr double kCropWidth = 200;
    static constexpr double kCropHeight = 280;
    static constexpr double kJpegQuality = 0.8;

    explicit IdentityPhotoViewController(const IdentityPhotoStep& step);
    std::string className() const override { return step_.className; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // The photo action: the camera picker, or the alert when the camera is not allowed.
    void gotoPhoto();
    // The next action: uploads the photo.
    void next();
    void hideImagePicker();

    void imagePickerControllerDidFinishPicking(platform::ui::ImagePickerController& picker,
                                               const platform::ui::PickedImage& picked) override;
    void imagePickerControllerDidCancel(platform::ui::ImagePickerController& picker) override;
    void responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) override;

    std::shared_ptr<const platform::ui::Image> photoimage;
    std::vector<std::uint8_t> imagedata;  // JPEG of photoimage at quality 0.8
    std::shared_ptr<platform::ui::ImagePickerController> imagePicker;
    std::shared_ptr<platform::ui::Button> nextButton, photoButton;
    std::shared_ptr<platform::ui::ImageView> photoView;
    std::shared_ptr<platform::ui::Label> titlenew;
    std::shared_ptr<Request> requst;

  private:
    IdentityPhotoStep step_;
    bool uploading_ = false;
};

// The options sheet of the head and ID-back steps: four choices that nothing handles (each
// only closes the sheet). No control of these layouts opens it.
struct PhotoOptionsSheet {
    static constexpr const char* kChoices[] = {"拍照", "从相册选择", "查看示例", "取消"};
    static void show(platform::ui::ViewController& presenter);
};

class HeadPhotoViewController : public IdentityPhotoViewController {
  public:
    HeadPhotoViewController();
    void handleTap() { PhotoOptionsSheet::show(*this); }
};
class TakingIDcardPositiveViewController : public IdentityPhotoViewController {
  public:
    TakingIDcardPositiveViewController();
};
class TakingIDcardReverseViewController : public IdentityPhotoViewController {
  public:
    TakingIDcardReverseViewController();
    void handleTap() { PhotoOptionsSheet::show(*this); }
};

}  // namespace app
