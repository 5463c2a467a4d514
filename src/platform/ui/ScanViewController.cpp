/*
 * Runs a code-scanning screen: it shows camera frames behind a dimmed surround with a clear
 * square, reads codes from each frame, and reports what it found to scanResultWithArray.
 * reStartDevice starts the camera, and its answer arrives through cameraStarted, which starts a
 * repeating timer; each tick of that timer runs readFrame, showPicture and read in that order.
 * stopScan undoes both stages, and read calls it before any report. So a report ends the scan
 * until reStartDevice runs again. waitingForCamera_ and frameTimer_ together tell which stage the
 * screen is in, and picked photos go through the same read path with empty results reported.
 */
#include "platform/ui/ScanViewController.h"

#include <algorithm>

#include "platform/core/Timer.h"
#include "platform/device/Camera.h"
#include "platform/device/CodeReader.h"
#include "platform/device/PhotoLibrary.h"
#include "platform/device/Sounds.h"
#include "platform/image/Jpeg.h"
#include "platform/ui/Application.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PhotoLibraryPickerController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Renderer.h"

namespace platform::ui {

namespace {

using device::Camera;
using device::CameraAuthorization;

// Draws at 2 pixels per point, so a 65 by 87 point button comes out as a 130 by 174 pixel image
// carrying `name`.
std::shared_ptr<const Image> drawn(const char* name, Size size, const std::function<void(Canvas&)>& draw) {
    auto img = std::make_shared<Image>(Renderer::drawImage(size, 2, draw));
    img->name = name;
    return img;
}

// A torch: a lamp head over a handle, lit or not.
std::shared_ptr<const Image> torchImage(bool on) {
    return drawn(on ? "qrcode_scan_btn_flash_down" : "qrcode_scan_btn_flash_nor", {65, 87}, [on](Canvas& c) {
        Color body = on ? Color::rgb(255, 204, 0) : Color::white();
        c.strokeRect({12, 8, 41, 41}, body, 2, 20.5);
        c.fillRect({26, 16, 13, 10}, body, 2);
        c.fillRect({29, 26, 7, 14}, body, 2);
        if (on) c.fillEllipse({27, 12, 11, 6}, Color::white());
        c.text(on ? "关灯" : "开灯", {0, 58, 65, 22}, Font::system(13), Color::white(), TextAlignment::Center, 1);
    });
}

// A picture frame with a hill and a sun, plain or pressed.
std::shared_ptr<const Image> albumImage(bool pressed) {
    return drawn(pressed ? "qrcode_scan_btn_photo_down" : "qrcode_scan_btn_photo_nor", {65, 87}, [pressed](Canvas& c) {
        Color line = pressed ? Color::gray(0.7) : Color::white();
        c.strokeRect({12, 8, 41, 41}, line, 2, 20.5);
        c.strokeRect({21, 19, 23, 18}, line, 1.5, 2);
        c.fillEllipse({36, 22, 5, 5}, line);
        c.line({22, 35}, {29, 27}, line, 1.5);
        c.line({29, 27}, {35, 33}, line, 1.5);
        c.text("相册", {0, 58, 65, 22}, Font::system(13), line, TextAlignment::Center, 1);
    });
}

// The screen's root view: tells its controller when its size changes.
class ScanRootView final : public View {
  public:
    // Holds the controller weakly, so the view does not keep its controller alive.
    ScanRootView(Rect frame, std::weak_ptr<ScanViewController> owner) : View(frame), owner_(std::move(owner)) {}
    void layoutSubviews() override {
        if (auto o = owner_.lock()) o->viewDidLayoutSubviews();
    }

  protected:
    // A size change lays the view out again, so the controller repositions the preview, frame and
    // notice.
    void didChangeSize() override { layoutSubviews(); }

  private:
    std::weak_ptr<ScanViewController> owner_;
};

}  // namespace

// The dimmed surround of the scan frame, the frame's thin outline and its corner marks.
class ScanFrameView final : public View {
  public:
    // Takes a copy of the style, so later changes to the controller's style do not reach an
    // existing frame view.
    explicit ScanFrameView(const ScanViewStyle& style) : style_(style) {
        setUserInteractionEnabled(false);
        setName("scanFrame");
    }
    std::string kind() const override { return "ScanFrameView"; }
    // The clear square in the middle, in this view's coordinates.
    Rect hole() const {
        const Rect b = bounds();
        // The side is capped at the width less 20 points a side and never drops below zero. Take
        // bounds 375 by 667, scanSide 260 and centerUpOffset 44: side is 260, x is (375 - 260) / 2
        // = 57.5, and y is 333.5 - 44 - 130 = 159.5.
        const double side = std::max(0.0, std::min(style_.scanSide, b.width - 40));
        return {(b.width - side) / 2, b.height / 2 - style_.centerUpOffset - side / 2, side, side};
    }

    void draw(Canvas& c) const override {
        const Rect b = bounds(), h = hole();
        const Color& dim = style_.outsideColor;
        // Top and bottom bands span the full width; the left and right bands span only the hole's
        // height, so the four never overlap and the dim colour is not doubled.
        c.fillRect({0, 0, b.width, h.y}, dim);
        c.fillRect({0, h.y + h.height, b.width, b.height - h.y - h.height}, dim);
        c.fillRect({0, h.y, h.x, h.height}, dim);
        c.fillRect({h.x + h.width, h.y, b.width - h.x - h.width, h.height}, dim);
        if (style_.outlined) c.strokeRect(h, Color::gray(1, 0.6), 1);
        if (style_.gridAnimation) drawGrid(c, h);
        const double l = style_.cornerLength, w = style_.cornerLineWidth;
        // Corner strokes are inset by half their width, so a stroke of width w lies wholly inside
        // the hole's edge.
        const double x0 = h.x + w / 2, y0 = h.y + w / 2;
        const double x1 = h.x + h.width - w / 2, y1 = h.y + h.height - w / 2;
        const Color& k = style_.cornerColor;
        c.line({x0, y0}, {x0 + l, y0}, k, w);
        c.line({x0, y0}, {x0, y0 + l}, k, w);
        c.line({x1, y0}, {x1 - l, y0}, k, w);
        c.line({x1, y0}, {x1, y0 + l}, k, w);
        c.line({x0, y1}, {x0 + l, y1}, k, w);
        c.line({x0, y1}, {x0, y1 - l}, k, w);
        c.line({x1, y1}, {x1 - l, y1}, k, w);
        c.line({x1, y1}, {x1, y1 - l}, k, w);
    }

  private:
    // The grid of the grid animation, drawn over the whole frame: lines 12 points apart.
    void drawGrid(Canvas& c, const Rect& h) const {
        constexpr double kStep = 12;
        const Color line = style_.cornerColor.withAlpha(0.35);
        // Lines start one step in and stop before the far edge, so none lies on the outline: a 260
        // point side gets lines at 12 through 252, 21 in each direction.
        for (double x = h.x + kStep; x < h.x + h.width; x += kStep) c.line({x, h.y}, {x, h.y + h.height}, line, 0.5);
        for (double y = h.y + kStep; y < h.y + h.height; y += kStep) c.line({h.x, y}, {h.x + h.width, y}, line, 0.5);
    }

    ScanViewStyle style_;
};

std::shared_ptr<const Image> ScanViewController::flashOffImage() {
    // Drawn once on the first call and the same image returned after that, as for the three
    // getters below.
    static const auto img = torchImage(false);
    return img;
}

std::shared_ptr<const Image> ScanViewController::flashOnImage() {
    static const auto img = torchImage(true);
    return img;
}

std::shared_ptr<const Image> ScanViewController::photoImage() {
    static const auto img = albumImage(false);
    return img;
}

std::shared_ptr<const Image> ScanViewController::photoDownImage() {
    static const auto img = albumImage(true);
    return img;
}

void ScanViewController::loadView() {
    Rect screen = Application::shared().screenBounds();
    // shared_from_this needs the controller to be owned by a shared_ptr already.
    auto v = std::make_shared<ScanRootView>(screen, std::static_pointer_cast<ScanViewController>(shared_from_this()));
    v->setBackgroundColor(Color::black());
    v->setClipsToBounds(true);
    preview_ = std::make_shared<ImageView>(Rect{});
    preview_->setName("scanPreview");
    // Added before the frame view and notice in viewDidLoad, so the camera picture stays beneath
    // them.
    v->addSubview(preview_);
    setView(v);
}

void ScanViewController::viewDidLoad() {
    frameView_ = std::make_shared<ScanFrameView>(style_);
    view()->addSubview(frameView_);
    notice_ = std::make_shared<Label>(Rect{}, style_.notice);
    notice_->setName("scanNotice");
    notice_->setFont(Font::system(14));
    notice_->setTextColor(Color::white());
    notice_->setTextAlignment(TextAlignment::Center);
    notice_->setNumberOfLines(2);
    view()->addSubview(notice_);
    // Places the new subviews once; later size changes reach this through the root view.
    viewDidLayoutSubviews();
}

void ScanViewController::viewDidLayoutSubviews() {
    // The root view can lay out before viewDidLoad has made the frame view and notice.
    if (!frameView_) return;  // still loading
    const Rect b = view()->bounds();
    frameView_->setFrame(b);
    const Rect hole = frameView_->hole();
    // The notice sits 12 points under the hole, with 20 points of margin on each side.
    notice_->setFrame({20, hole.y + hole.height + 12, b.width - 40, 40});
    if (picture_) {
        // The picture fills the view, keeping its shape; what falls outside is cut.
        double s = std::max(b.width / picture_->width, b.height / picture_->height);
        double w = picture_->width * s, h = picture_->height * s;
        preview_->setFrame({(b.width - w) / 2, (b.height - h) / 2, w, h});
    }
}

void ScanViewController::viewDidAppear(bool) {
    if (Camera::authorizationStatus() == CameraAuthorization::NotDetermined) Camera::requestAccess({});
    // Puts back the ordinary notice after an earlier permission message; if access is still not
    // granted, reStartDevice writes the message again.
    notice_->setText(style_.notice);
    reStartDevice();
}

void ScanViewController::viewWillDisappear(bool) { stopScan(); }

void ScanViewController::reStartDevice() {
    // A second start while running or starting is ignored.
    if (isScanning() || waitingForCamera_) return;
    if (Camera::authorizationStatus() != CameraAuthorization::Authorized) return cameraStarted(false);
    // The camera answers at once or, when it has to start, later on the main loop.
    waitingForCamera_ = true;
    showWaiting(true);
    std::weak_ptr<ScanViewController> weak = std::static_pointer_cast<ScanViewController>(shared_from_this());
    Camera::startCapture([weak](bool started) {
        auto me = weak.lock();
        // stopScan clears the flag, so an answer arriving after a stop is dropped.
        if (!me || !me->waitingForCamera_) return;  // the screen stopped meanwhile
        me->waitingForCamera_ = false;
        me->showWaiting(false);
        me->cameraStarted(started);
    });
}

void ScanViewController::cameraStarted(bool started) {
    // Without permission or a camera that runs, the screen says so and reads nothing.
    if (!started) {
        if (notice_) notice_->setText("请在设置->隐私中允许本程序访问相机");
        return;
    }
    std::weak_ptr<ScanViewController> weak = std::static_pointer_cast<ScanViewController>(shared_from_this());
    // Captures weakly, so the repeating timer does not keep the screen alive.
    frameTimer_ = Timer::scheduled(kFrameInterval, true, [weak](Timer&) {
        if (auto me = weak.lock()) me->readFrame();
    });
}

void ScanViewController::showWaiting(bool waiting) {
    if (!isViewLoaded()) return;
    if (!waiting) {
        if (waiting_) waiting_->hide(false);
        return;
    }
    // The HUD is made once, at the bounds the view has then, and reused afterwards.
    if (!waiting_) {
        waiting_ = std::make_shared<ProgressHUD>(view()->bounds());
        waiting_->setName("scanWaiting");
        waiting_->setUserInteractionEnabled(false);  // the screen's buttons stay usable
        view()->addSubview(waiting_);
    }
    waiting_->show(false);
}

void ScanViewController::stopScan() {
    // Stops the camera whether it is running or still starting.
    if (isScanning() || waitingForCamera_) Camera::stopCapture();
    if (waitingForCamera_) {
        waitingForCamera_ = false;
        showWaiting(false);
    }
    if (frameTimer_) frameTimer_->invalidate();
    // With the timer gone, isScanning reports false and reStartDevice may start again.
    frameTimer_.reset();
}

bool ScanViewController::isScanning() const { return frameTimer_ && frameTimer_->isValid(); }

void ScanViewController::readFrame() {
    auto picture = Camera::nextFrameImage();
    // Ticks with no new frame do nothing.
    if (!picture) return;
    auto shown = std::make_shared<const Image>(std::move(*picture));
    showPicture(shown);
    // Passing false keeps scanning while frames hold no code.
    read(shown, false);
}

void ScanViewController::showPicture(const std::shared_ptr<const Image>& picture) {
    if (!isViewLoaded()) return;
    picture_ = picture;
    preview_->setImage(picture);
    viewDidLayoutSubviews();
}

void ScanViewController::read(const std::shared_ptr<const Image>& picture, bool always) {
    std::vector<ScanResult> results;
    if (picture) {
        for (auto& code : device::readCodes(*picture))
            results.push_back({std::move(code.text), keepImage_ ? picture : nullptr, std::move(code.symbology)});
    }
    // With `always` set, an empty list is still reported. This covers a picked photo with no code,
    // or one that could not be decoded.
    if (results.empty() && !always) return;
    // Scanning stops before the report, so the screen reads no further frames while the report is
    // handled.
    stopScan();
    auto keep = shared_from_this();  // the screen may leave while it handles the report
    scanResultWithArray(results);
}

void ScanViewController::openLocalPhoto() {
    if (device::PhotoLibrary::folder()) {
        // The library's own screen: covering the scanner stops it, and its return starts it
        // again before the picked picture is read.
        std::weak_ptr<ScanViewController> weak = std::static_pointer_cast<ScanViewController>(shared_from_this());
        presentViewController(
            std::make_shared<PhotoLibraryPickerController>([weak](const std::optional<std::string>& file) {
                auto me = weak.lock();
                // A cancelled pick gives no file, and then nothing is read or reported.
                if (!me || !file) return;
                auto picture = image::decodeImageFile(*file);
                me->read(picture.hasPixels() ? std::make_shared<const Image>(std::move(picture)) : nullptr, true);
            }),
            true);
        return;
    }
    // Picked with the scanner stopped; a cancel restarts it only if it was running before.
    bool wasScanning = isScanning();
    stopScan();
    auto file = device::PhotoLibrary::pickImageFile();
    if (!file) {
        if (wasScanning) reStartDevice();
        return;
    }
    auto picture = image::decodeImageFile(*file);
    // A file that decodes to no pixels is read as a null picture and reported with no results.
    read(picture.hasPixels() ? std::make_shared<const Image>(std::move(picture)) : nullptr, true);
}

void ScanViewController::openOrCloseFlash() { Camera::setTorchOn(!Camera::isTorchOn()); }

bool ScanViewController::isOpenFlash() const { return Camera::isTorchOn(); }

bool ScanViewController::isGetPhotoPermission() {
    auto status = device::PhotoLibrary::authorizationStatus();
    // Any status other than Denied or Restricted counts as allowed, including one not yet asked.
    return status != device::PhotoAuthorization::Denied && status != device::PhotoAuthorization::Restricted;
}

void ScanViewController::systemSound() { device::Sounds::playSystemSound(kSuccessSoundId); }

}  // namespace platform::ui
