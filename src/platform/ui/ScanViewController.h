// The camera's code-scanning screen: what the camera sees behind a scan frame, each new frame
// read for barcodes and QR codes, and what was found reported to the screen built on it. It
// also reads a picture picked from the photo library, switches the torch and plays the success
// sound. Frames are the camera's pictures (device::Camera), each read once while scanning.
//
// Main thread. Scanning runs from the screen's appearance until a frame holds codes (or the
// library's picture is read, or the screen disappears); reStartDevice() resumes it. A camera
// that takes its time to start never holds the screen up: until its first picture comes, the
// screen shows the scan frame and its notice over an activity indicator, and stays usable.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/ViewController.h"

namespace platform {
class Timer;
}

namespace platform::ui {

class ImageView;
class Label;
class ProgressHUD;
class ScanFrameView;

// One code read from a frame or a picture.
struct ScanResult {
    std::string strScanned;                   // the code's text
    std::shared_ptr<const Image> imgScanned;  // the frame it was read from, when the screen keeps them
    std::string strBarCodeType;               // "QR-Code", "EAN-13", ...
};

// How the scan frame looks.
struct ScanViewStyle {
    double scanSide = 230;       // the frame's side, points
    double centerUpOffset = 60;  // how far the frame's centre sits above the view's centre, points
    Color cornerColor = Color::rgb(0, 200, 83);
    double cornerLength = 18;                  // each leg of a corner mark, points
    double cornerLineWidth = 4;                // the corner marks' lines, points
    bool outlined = true;                      // a thin outline round the frame
    bool gridAnimation = false;                // the scan animation draws a grid over the frame
    Color outsideColor = Color::gray(0, 0.5);  // laid over the picture around the frame
    std::string notice = "将二维码/条码放入框内,即可自动扫描";
};

class ScanViewController : public ViewController {
  public:
    // The camera delivers a frame every 0.1 s (10 frames per second) while scanning.
    static constexpr Duration kFrameInterval = std::chrono::milliseconds(100);
    // The system sound played on success (a short chime).
    static constexpr unsigned kSuccessSoundId = 1057;

    ~ScanViewController() override { stopScan(); }
    std::string className() const override { return "ScanViewController"; }

    const ScanViewStyle& style() const { return style_; }
    void setStyle(ScanViewStyle style) { style_ = std::move(style); }
    // Keep the frame a code was read from in each result.
    bool isNeedScanImage() const { return keepImage_; }
    void setNeedScanImage(bool keep) { keepImage_ = keep; }

    // What was read: the codes of one frame (never empty) or of the library's picture (empty
    // when it holds none). Scanning has stopped when this is called.
    virtual void scanResultWithArray(const std::vector<ScanResult>& array) {}

    // Switches the torch on or off.
    virtual void openOrCloseFlash();
    bool isOpenFlash() const;

    // Opens the photo library (its picker screen where the library is a folder) and reads the
    // picked picture; its codes are reported as a frame's. Nothing is reported when the person
    // closes the library without a pick.
    void openLocalPhoto();
    // Scanning goes on with the camera's next frame (once the camera runs).
    void reStartDevice();
    void stopScan();
    bool isScanning() const;
    // The camera is starting: the screen waits for its first picture.
    bool isWaitingForCamera() const { return waitingForCamera_; }

    // Whether the photo library may be opened (access not denied or restricted).
    static bool isGetPhotoPermission();
    static void systemSound();

    // The scanner's button pictures: torch off, torch on, the photo library and its pressed look.
    static std::shared_ptr<const Image> flashOffImage();
    static std::shared_ptr<const Image> flashOnImage();
    static std::shared_ptr<const Image> photoImage();
    static std::shared_ptr<const Image> photoDownImage();

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // Places the preview, the scan frame and its notice in the view's bounds; runs whenever the
    // view's size changes. Screens built on this one place their own parts after calling it.
    virtual void viewDidLayoutSubviews();

  private:
    // The camera answered whether it runs.
    void cameraStarted(bool started);
    void showWaiting(bool waiting);
    void readFrame();
    // Reads `picture`; reports when it holds codes or `always`.
    void read(const std::shared_ptr<const Image>& picture, bool always);
    void showPicture(const std::shared_ptr<const Image>& picture);

    ScanViewStyle style_;
    bool keepImage_ = false;
    std::shared_ptr<Timer> frameTimer_;
    bool waitingForCamera_ = false;         // a start of the camera has not answered yet
    std::shared_ptr<ProgressHUD> waiting_;  // the activity indicator shown meanwhile
    std::shared_ptr<ImageView> preview_;
    std::shared_ptr<const Image> picture_;  // the frame shown in the preview
    std::shared_ptr<ScanFrameView> frameView_;
    std::shared_ptr<Label> notice_;
};

}  // namespace platform::ui
