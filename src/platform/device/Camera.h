// The camera as the application asks for it: the person's permission for video capture, the
// pictures the lens sees and its torch. Simulated: tests and tools set the permission, the
// person's answer to the permission prompt, and feed image files that the camera "sees" in
// turn: a photo takes the picture in view, a video stream shows each picture once.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::device {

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

    // The torch: the camera's light, where the device has one.
    static bool hasTorch();
    static void setHasTorch(bool has);
    static bool isTorchOn();
    // Switches the light (nothing without a torch).
    static void setTorchOn(bool on);

    // Not determined, the person grants, available with a torch that is off, nothing in view.
    static void reset();
};

}  // namespace platform::device
