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

// A camera that delivers its own pictures. The camera starts and stops it on a thread of its
// own, since a start may take seconds; the main thread reads its frames and torch meanwhile.
class CameraBackend {
  public:
    virtual ~CameraBackend() = default;
    virtual std::string name() const = 0;
    // Whether a camera is there, found without starting it (main thread; cheap).
    virtual bool isPresent() { return true; }
    // Starts capturing and waits for the first picture; false, with the reason in `error`,
    // when none can come or the start was cancelled.
    virtual bool start(std::string& error) = 0;
    // Makes a start under way on another thread give up soon; from any thread.
    virtual void cancelStart() {}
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

    // Whether there is a camera. With a backend: one is there, found without starting it.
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
    // Starts the camera for a screen that shows it; `done` gets whether it runs. The simulated
    // camera answers at once. A backend starts on the camera's own thread and answers on the main
    // thread once its first picture came, or it failed: no camera, or a pipeline that does not
    // start, whose reason is logged once. Each start answered true is matched by one stop, and
    // so is each start still waiting for its answer; a screen that stopped while waiting ignores
    // the answer it may still get.
    static void startCapture(std::function<void(bool started)> done);
    static void stopCapture();
    static bool isCapturing();
    // A backend is starting for some screen and has not answered yet.
    static bool isStarting();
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
