// The camera over GStreamer: a pipeline that ends in an appsink named "sink" delivers the
// frames (converted to RGBA) that the code scanner reads and the photo pickers take. The
// pipeline runs while a screen shows the camera; a V4L2 device in it lends its flash as the
// torch when it has one.
#pragma once

#include <memory>
#include <string>

#include "platform/device/Camera.h"

namespace platform::device {

class GstCamera final : public CameraBackend {
  public:
    // A V4L2 camera converted to RGBA.
    static constexpr const char* kDefaultPipeline =
        "v4l2src ! videoconvert ! video/x-raw,format=RGBA ! appsink name=sink";

    explicit GstCamera(std::string pipeline = kDefaultPipeline);
    ~GstCamera() override;

    std::string name() const override { return "GStreamer"; }
    const std::string& pipeline() const { return description_; }
    bool start(std::string& error) override;
    void stop() override;
    std::optional<image::Image> nextFrame() override;
    std::optional<image::Image> latestFrame() override;
    bool hasTorch() override;
    bool setTorch(bool on) override;

  private:
    struct Running;
    // Takes the newest sample waiting in the sink, if any, as the latest frame.
    bool pull();

    std::string description_;
    std::unique_ptr<Running> running_;
    std::optional<image::Image> latest_;
    bool fresh_ = false;  // latest_ was not handed out as a frame yet
};

// The "camera" section of the configuration: "backend" is "simulated" (the default) or
// "gstreamer", "pipeline" the GStreamer pipeline (GstCamera::kDefaultPipeline when empty).
struct CameraSettings {
    std::string backend = "simulated";
    std::string pipeline;
};
// Installs the camera the settings name; false, with the reason in `error`, for an unknown
// backend (nothing changes then). A pipeline that cannot start is found when a screen starts
// the camera: the camera then counts as missing.
bool installCameraBackend(const CameraSettings& settings, std::string& error);

}  // namespace platform::device
