// The camera picker: a full-screen view of what the camera sees with a fixed crop box (or the
// square box of editing), a shutter and a cancel button. Whether the device has a camera at
// all: isSourceTypeAvailable(Camera). Taking a picture hands the delegate the whole picture and the
// part inside the crop box (as the box lies over the preview) at the box's size. Permission is asked when the picker
// appears and the camera's permission is not yet determined; without permission or without a picture in view the
// shutter is disabled.
#pragma once

#include <memory>
#include <string>

#include "platform/core/Clock.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/ViewController.h"

namespace platform {
class Timer;
}

namespace platform::ui {

class Button;
class ImageView;
class ImagePickerController;
class Label;

enum class ImagePickerSourceType { PhotoLibrary, Camera, SavedPhotosAlbum };

struct PickedImage {
    std::shared_ptr<const Image> originalImage;
    std::shared_ptr<const Image> editedImage;  // the crop box's part, or none without a crop box
};

class ImagePickerControllerDelegate {
  public:
    virtual ~ImagePickerControllerDelegate() = default;
    virtual void imagePickerControllerDidFinishPicking(ImagePickerController&, const PickedImage&) {}
    // By default the picker dismisses itself.
    virtual void imagePickerControllerDidCancel(ImagePickerController& picker);
};

class ImagePickerController : public ViewController {
  public:
    // How often the preview shows the camera's newest picture, where the camera captures by itself.
    static constexpr Duration kPreviewInterval = std::chrono::milliseconds(100);

    static bool isSourceTypeAvailable(ImagePickerSourceType type);

    ~ImagePickerController() override;
    std::string className() const override { return "ImagePickerController"; }

    ImagePickerSourceType sourceType() const { return source_; }
    void setSourceType(ImagePickerSourceType t) { source_ = t; }
    // The crop box in points: the picture's centre part of this shape, delivered at this size.
    // Zero: no crop box.
    Size cropSize() const { return crop_; }
    void setCropSize(Size s) { crop_ = s; }
    // Editing allowed: without a crop box of its own, the picker shows a square box as wide as
    // the picture in view allows and hands the part inside it as the edited image.
    bool allowsEditing() const { return allowsEditing_; }
    void setAllowsEditing(bool on) { allowsEditing_ = on; }
    // The shutter and cancel buttons (shown by default).
    bool showsCameraControls() const { return showsControls_; }
    void setShowsCameraControls(bool on) { showsControls_ = on; }
    // Not retained.
    void setDelegate(std::weak_ptr<ImagePickerControllerDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<ImagePickerControllerDelegate> delegate() const { return delegate_.lock(); }

    // The shutter: takes the picture in view and hands it to the delegate; false when no
    // picture can be taken.
    bool takePicture();
    void cancel();

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

  private:
    // The camera answered the picker's start.
    void cameraStarted(bool started);
    void refresh();
    // The crop box in points: the one set, else the editing square, else none.
    Size box() const;

    ImagePickerSourceType source_ = ImagePickerSourceType::PhotoLibrary;
    Size crop_;
    bool allowsEditing_ = false;
    bool showsControls_ = true;
    std::shared_ptr<Button> cancel_;
    std::weak_ptr<ImagePickerControllerDelegate> delegate_;
    std::shared_ptr<ImageView> preview_;
    std::shared_ptr<View> cropBox_;
    std::shared_ptr<Button> shutter_;
    std::shared_ptr<Label> message_;
    double previewScale_ = 0;  // points of the preview per pixel of the picture in view
    bool capturing_ = false;   // the picker started the camera (and it runs, or is starting)
    bool starting_ = false;    // that start has not answered yet
    std::shared_ptr<Timer> previewTimer_;
};

}  // namespace platform::ui
