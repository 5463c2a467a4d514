// The camera over GStreamer: a pipeline that ends in an appsink named "sink" delivers the
// frames (converted to RGBA) that the code scanner reads and the photo pickers take. The
// pipeline runs while a screen shows the camera; a V4L2 device in it lends its flash as the
// torch when it has one.
//
// Thread-safe: the camera starts and stops on its own thread while the main thread reads frames.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/core/Clock.h"
#include "platform/device/Camera.h"

namespace platform::device {

class GstCamera final : public CameraBackend {
  public:
    // A V4L2 camera converted to RGBA.
    static constexpr const char* kDefaultPipeline =
        "v4l2src ! videoconvert ! video/x-raw,format=RGBA ! appsink name=sink";

    // How long the camera may take to deliver its first picture (clock time).
    static constexpr Duration kFirstFrameTimeout = std::chrono::seconds(10);

    // `device`, when given, is set on the pipeline's V4L2 sources (the V4L2 device node, such as
    // "/dev/video2").
    explicit GstCamera(std::string pipeline = kDefaultPipeline, std::string device = "");
    ~GstCamera() override;

    std::string name() const override { return "GStreamer"; }
    const std::string& pipeline() const { return description_; }
    const std::string& device() const { return device_; }
    // The pipeline builds, ends in the sink, and each V4L2 device in it is a video capture
    // device. Nothing is started.
    bool isPresent() override;
    bool start(std::string& error) override;
    void cancelStart() override;
    void stop() override;
    std::optional<image::Image> nextFrame() override;
    std::optional<image::Image> latestFrame() override;
    bool hasTorch() override;
    bool setTorch(bool on) override;

  private:
    struct Running;
    // The pipeline built and checked, not started; nothing, with the reason in `error`, when it
    // cannot be.
    std::unique_ptr<Running> build(std::string& error) const;
    // Takes the newest sample waiting in the sink, if any, as the latest frame (lock held).
    bool pullLocked();

    const std::string description_;
    const std::string device_;
    std::mutex mutex_;
    std::unique_ptr<Running> running_;
    std::optional<image::Image> latest_;
    bool fresh_ = false;       // latest_ was not handed out as a frame yet
    std::uint64_t epoch_ = 0;  // moves on at each start, cancel and stop: an older start gives up
};

// The "camera" section of the configuration: "backend" is "simulated" (the default) or
// "gstreamer"; "pipeline" the GStreamer pipeline (GstCamera::kDefaultPipeline when empty);
// "device" the V4L2 device its camera source opens (the source's default, /dev/video0, when
// empty).
struct CameraSettings {
    std::string backend = "simulated";
    std::string pipeline;
    std::string device;
};
// Installs the camera the settings name; false, with the reason in `error`, for an unknown
// backend (nothing changes then). A pipeline that cannot start is found when a screen starts
// the camera: the camera then counts as missing.
bool installCameraBackend(const CameraSettings& settings, std::string& error);

}  // namespace platform::device
