// The camera as the application asks for it: the person's permission for video capture, the
// pictures the lens sees and its torch. Simulated by default: tests and tools set the
// permission, the person's answer to the permission prompt, and feed image files that the
// camera "sees" in turn: a photo takes the picture in view, a video stream shows each picture
// once. An installed backend (a GStreamer pipeline) delivers real pictures instead.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/image/Image.h"

namespace platform::device {

// A camera that delivers its own pictures. Called on the main thread.
class CameraBackend {
  public:
    virtual ~CameraBackend() = default;
    virtual std::string name() const = 0;
    // Starts capturing and waits for the first picture; false, with the reason in `error`,
    // when none can come.
    virtual bool start(std::string& error) = 0;
    virtual void stop() = 0;
    // The newest frame that was not handed out before; nothing while no new one came.
    virtual std::optional<image::Image> nextFrame() = 0;
    // The newest frame, handed out before or not.
    virtual std::optional<image::Image> latestFrame() = 0;
    // Whether the running camera has a light, and switching it (false when it cannot).
    virtual bool hasTorch() { return false; }
    virtual bool setTorch(bool on) { return false; }
};

enum class CameraAuthorization { NotDetermined, Restricted, Denied, Authorized };

class Camera {
  public:
    static CameraAuthorization authorizationStatus();
    static void setAuthorizationStatus(CameraAuthorization status);
    // Asks the person (only while not determined); `reply` gets the answer at once. The
    // simulated person grants unless told otherwise.
    static void requestAccess(const std::function<void(bool granted)>& reply);
    static void setPromptAnswer(bool grant);
    // How often the person was asked.
    static int prompts();

    static bool isAvailable();
    static void setAvailable(bool available);

    // The files the camera sees, one per picture taken; the last stays in view.
    static void feedImageFiles(std::vector<std::string> paths);
    // The file in view now, if any.
    static std::optional<std::string> currentImageFile();
    // Takes the picture in view: its file, and the next file comes into view.
    static std::optional<std::string> takePicture();
    // The video stream's next frame: the first fed file it has not delivered yet (each one
    // once, in order, apart from the photos taken); nothing while no new file was fed.
    static std::optional<std::string> nextFrame();

    // The torch: the camera's light, where the device has one (with a backend: while it runs).
    static bool hasTorch();
    static void setHasTorch(bool has);
    static bool isTorchOn();
    // Switches the light (nothing without a torch).
    static void setTorchOn(bool on);

    // The pictures themselves, whichever camera is behind. The simulated camera decodes the
    // files above; a backend delivers what it captures while it runs.
    //
    // Starts the camera for a screen that shows it (each start is matched by one stop); false
    // when it cannot run: no camera, or a pipeline that does not start, whose reason is logged
    // once.
    static bool startCapture();
    static void stopCapture();
    static bool isCapturing();
    // The next video frame not read before (see nextFrame).
    static std::optional<image::Image> nextFrameImage();
    // What the camera shows now.
    static std::optional<image::Image> pictureInView();
    // A still picture (see takePicture).
    static std::optional<image::Image> capturePicture();

    // Puts `backend` behind the camera (none: the simulated camera again). A desktop has no
    // per-application prompt: with a backend, access counts as granted.
    static void installBackend(std::shared_ptr<CameraBackend> backend);
    static std::shared_ptr<CameraBackend> backend();

    // Not determined, the person grants, available with a torch that is off, nothing in view,
    // no backend.
    static void reset();
};

}  // namespace platform::device
