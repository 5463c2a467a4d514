/*
 * A camera picker screen that shows the live picture, a crop box, a message, a shutter button and
 * a cancel button. viewWillAppear asks for access and starts capture, cameraStarted schedules a
 * repeating refresh, and viewWillDisappear or the destructor stop both. refresh fits the current
 * picture into the preview and places the crop box and the message. takePicture hands the delegate
 * the original and, when there is a box, a cropped copy. The starting_ flag lets a late camera
 * answer be dropped once the picker has stopped.
 */
#include "platform/ui/ImagePickerController.h"

#include <algorithm>

#include "platform/core/Timer.h"
#include "platform/device/Camera.h"
#include "platform/image/Jpeg.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace platform::ui {

namespace {

using device::Camera;
using device::CameraAuthorization;

// No picture gives a null pointer, so callers test one pointer.
std::shared_ptr<const Image> shared(std::optional<image::Image> picture) {
    if (!picture) return nullptr;
    return std::make_shared<const Image>(std::move(*picture));
}

// What lies inside the crop box shown over the picture: the box in the picture's pixels
// (`pointsPerPixel` as the preview shows it), centred and kept inside the picture, scaled to
// the box's size at scale 1.
std::shared_ptr<const Image> cropTo(const Image& img, Size box, double pointsPerPixel) {
    int bw = std::max(1, int(box.width)), bh = std::max(1, int(box.height));
    // Without a preview scale, the scale that fits the whole picture into the box is used. For
    // 4000x3000 and a 300x300 box that is 0.075, so w = 4000 and h clamps from 4000 to 3000.
    double perPixel = pointsPerPixel > 0 ? pointsPerPixel : std::min(double(bw) / img.width, double(bh) / img.height);
    // The + 0.5 rounds; each side is at least 1 pixel and at most the picture's.
    int w = std::min(img.width, std::max(1, int(bw / perPixel + 0.5)));
    int h = std::min(img.height, std::max(1, int(bh / perPixel + 0.5)));
    Image part = image::cropped(img, (img.width - w) / 2, (img.height - h) / 2, w, h);
    return std::make_shared<const Image>(image::scaled(part, bw, bh));
}

}  // namespace

void ImagePickerControllerDelegate::imagePickerControllerDidCancel(ImagePickerController& picker) {
    picker.dismissViewController(true);
}

// Only the camera source depends on hardware; every other source is reported available.
bool ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType type) {
    return type != ImagePickerSourceType::Camera || Camera::isAvailable();
}

void ImagePickerController::loadView() {
    Rect screen = Application::shared().screenBounds();
    auto v = std::make_shared<View>(screen);
    v->setBackgroundColor(Color::black());
    // The preview area leaves a 60-point band on top and 100 points below (60 + 100 = 160) for the
    // controls. refresh uses the same area, so keep the two in step.
    preview_ = std::make_shared<ImageView>(Rect{0, 60, screen.width, screen.height - 160});
    preview_->setName("cameraPreview");
    v->addSubview(preview_);
    cropBox_ = std::make_shared<View>();
    cropBox_->setName("cropBox");
    cropBox_->setBorder(1.5, Color::white());
    cropBox_->setUserInteractionEnabled(false);
    v->addSubview(cropBox_);
    message_ = std::make_shared<Label>(Rect{20, 20, screen.width - 40, 30});
    message_->setName("cameraMessage");
    message_->setTextColor(Color::white());
    message_->setTextAlignment(TextAlignment::Center);
    message_->setFont(Font::system(15));
    v->addSubview(message_);
    shutter_ = std::make_shared<Button>(Rect{(screen.width - 70) / 2, screen.height - 85, 70, 70}, "拍照");
    shutter_->setName("shutterButton");
    shutter_->setBackgroundColor(Color::white());
    shutter_->setCornerRadius(35);
    shutter_->setTitleColor(Color::black());
    shutter_->setTitleFont(Font::system(15));
    v->addSubview(shutter_);
    auto cancel = cancel_ = std::make_shared<Button>(Rect{15, screen.height - 70, 70, 40}, "取消");
    cancel->setName("cancelButton");
    cancel->setTitleColor(Color::white());
    v->addSubview(cancel);
    setView(v);
    // The buttons' actions hold the controller weakly, so its own view never keeps it alive.
    std::weak_ptr<ImagePickerController> weak = std::static_pointer_cast<ImagePickerController>(shared_from_this());
    shutter_->addAction(ControlEvent::TouchUpInside, [weak](Control&) {
        if (auto me = weak.lock()) me->takePicture();
    });
    cancel->addAction(ControlEvent::TouchUpInside, [weak](Control&) {
        if (auto me = weak.lock()) me->cancel();
    });
}

void ImagePickerController::viewWillAppear(bool) {
    // The request passes an empty callback; the status is read again below, so capture starts here
    // only if access is granted by then.
    if (source_ == ImagePickerSourceType::Camera && Camera::authorizationStatus() == CameraAuthorization::NotDetermined)
        Camera::requestAccess({});
    if (source_ == ImagePickerSourceType::Camera && !capturing_ &&
        Camera::authorizationStatus() == CameraAuthorization::Authorized) {
        // The camera answers at once or, when it has to start, later on the main loop.
        capturing_ = starting_ = true;
        std::weak_ptr<ImagePickerController> weak = std::static_pointer_cast<ImagePickerController>(shared_from_this());
        Camera::startCapture([weak](bool started) {
            auto me = weak.lock();
            if (!me || !me->starting_) return;  // the picker stopped meanwhile
            me->starting_ = false;
            me->cameraStarted(started);
        });
    }
    refresh();
}

void ImagePickerController::cameraStarted(bool started) {
    capturing_ = started;
    // A camera that captures by itself shows what it sees as it changes.
    if (capturing_ && Camera::isCapturing() && !previewTimer_) {
        std::weak_ptr<ImagePickerController> weak = std::static_pointer_cast<ImagePickerController>(shared_from_this());
        previewTimer_ = Timer::scheduled(kPreviewInterval, true, [weak](Timer&) {
            if (auto me = weak.lock()) me->refresh();
        });
    }
    if (isViewLoaded()) refresh();
}

ImagePickerController::~ImagePickerController() {
    // This stops the timer and camera when the picker goes away without disappearing first.
    if (previewTimer_) previewTimer_->invalidate();
    if (capturing_) Camera::stopCapture();
}

void ImagePickerController::viewWillDisappear(bool) {
    if (previewTimer_) previewTimer_->invalidate();
    previewTimer_.reset();
    if (capturing_) Camera::stopCapture();
    // Clearing starting_ drops a pending start answer, and clearing capturing_ lets the next
    // appearance start anew.
    capturing_ = starting_ = false;
}

void ImagePickerController::refresh() {
    bool allowed =
        source_ != ImagePickerSourceType::Camera || Camera::authorizationStatus() == CameraAuthorization::Authorized;
    auto picture = allowed ? shared(Camera::pictureInView()) : nullptr;
    preview_->setImage(picture);
    if (picture) {
        // The picture fitted into the preview area, keeping its shape.
        Rect area{0, 60, view()->frame().width, view()->frame().height - 160};
        // For a 1080x1920 picture in a 375x552 area, s = min(0.347, 0.2875) = 0.2875, so the
        // preview is 310.5x552. cropTo later uses this scale.
        double s = std::min(area.width / picture->width, area.height / picture->height);
        previewScale_ = s;
        double w = picture->width * s, h = picture->height * s;
        preview_->setFrame({area.x + (area.width - w) / 2, area.y + (area.height - h) / 2, w, h});
    }
    Size b = box();
    // The box is hidden when box() gives no size: no crop_ is set and editing is off or no picture
    // is shown.
    cropBox_->setHidden(b.width <= 0 || b.height <= 0);
    cropBox_->setFrame({0, 0, b.width, b.height});
    // The box is centred on the preview, even if it is larger than the picture.
    cropBox_->setCenter(preview_->center());
    shutter_->setEnabled(picture != nullptr);
    shutter_->setHidden(!showsControls_);
    cancel_->setHidden(!showsControls_);
    // Nothing is said while the camera starts.
    message_->setText(!allowed ? "没有访问相机的权限" : picture || starting_ ? "" : "相机不可用");
}

bool ImagePickerController::takePicture() {
    bool allowed =
        source_ != ImagePickerSourceType::Camera || Camera::authorizationStatus() == CameraAuthorization::Authorized;
    if (!allowed) return false;
    auto original = shared(Camera::capturePicture());
    // A failed capture reaches no delegate; the refresh brings the message and shutter up to date.
    if (!original) {
        refresh();
        return false;
    }
    PickedImage picked{original, nullptr};
    if (Size b = box(); b.width > 0 && b.height > 0) picked.editedImage = cropTo(*original, b, previewScale_);
    // The extra reference keeps the picker alive through the delegate call and the refresh after
    // it.
    auto self = shared_from_this();  // the delegate may dismiss the picker
    if (auto d = delegate()) d->imagePickerControllerDidFinishPicking(*this, picked);
    if (isViewLoaded()) refresh();
    return true;
}

Size ImagePickerController::box() const {
    // An explicit crop_ wins even without editing; otherwise the box is a square of the preview's
    // shorter side.
    if (crop_.width > 0 && crop_.height > 0) return crop_;
    if (!allowsEditing_ || !preview_ || !preview_->image()) return {};
    double side = std::min(preview_->frame().width, preview_->frame().height);
    return {side, side};
}

void ImagePickerController::cancel() {
    // This holds the picker as takePicture does. Without a delegate the picker dismisses itself,
    // as the default delegate method also does.
    auto self = shared_from_this();
    if (auto d = delegate()) {
        d->imagePickerControllerDidCancel(*this);
    } else {
        dismissViewController(true);
    }
}

}  // namespace platform::ui
