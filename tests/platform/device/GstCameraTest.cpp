// The GStreamer camera on pipelines that need no hardware: a QR picture held in view by
// imagefreeze reaches the code reader, a test pattern gives a still of the pipeline's size,
// pipelines that cannot start leave the camera missing with one message, and a camera that
// never delivers a picture keeps nobody waiting: its start answers later, gives up when stopped,
// and times out on the clock.
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/core/RunLoop.h"
#include "platform/core/TestLoop.h"
#include "platform/device/CodeReader.h"
#include "platform/device/GstCamera.h"
#include "platform/device/QrCodeImage.h"
#include "platform/image/Png.h"
#include "platform/log/Capture.h"

namespace platform::device {
namespace {

class GstCameraTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RunLoop::bindMainThread();
        Camera::reset();
        dir_ = std::filesystem::temp_directory_path() / ("mpos-gstcamera-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        Camera::reset();
        RunLoop::main().clear();
        std::filesystem::remove_all(dir_);
    }
    void install(const std::string& pipeline, const std::string& device = "") {
        std::string error;
        ASSERT_TRUE(installCameraBackend({"gstreamer", pipeline, device}, error)) << error;
    }
    // Starts the camera for one more screen: its answer, once the main loop has it.
    using Answer = std::shared_ptr<std::optional<bool>>;
    static Answer startCapture() {
        auto answer = std::make_shared<std::optional<bool>>();
        Camera::startCapture([answer](bool started) { *answer = started; });
        return answer;
    }
    static std::optional<bool> started() {
        auto answer = startCapture();
        runMainUntil([&] { return answer->has_value(); });
        return *answer;
    }

    std::filesystem::path dir_;
};

TEST_F(GstCameraTest, AFrozenQrPictureReachesTheCodeReaderWhileTheCameraRuns) {
    auto png = image::encodePNG(qrCodeImage("281234567890123456", 6));
    auto file = dir_ / "code.png";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    install("filesrc location=" + file.string() + " ! pngdec ! imagefreeze ! videoconvert ! appsink name=sink");
    EXPECT_EQ(Camera::authorizationStatus(), CameraAuthorization::Authorized);
    EXPECT_FALSE(Camera::nextFrameImage());  // nothing before a screen starts the camera

    ASSERT_EQ(started(), true);
    auto frame = Camera::nextFrameImage();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, qrCodeImage("281234567890123456", 6).width);
    auto codes = readCodes(*frame);
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(codes[0].text, "281234567890123456");
    EXPECT_EQ(codes[0].symbology, "QR-Code");

    // A second screen shares the running camera, answered at once; it stops with the last one.
    EXPECT_EQ(*startCapture(), true);
    Camera::stopCapture();
    EXPECT_TRUE(Camera::pictureInView());
    Camera::stopCapture();
    EXPECT_FALSE(Camera::isCapturing());
    EXPECT_FALSE(Camera::pictureInView());
}

TEST_F(GstCameraTest, ATestPatternGivesAStillOfThePipelinesSizeAndNoTorch) {
    // A branch of the pipeline writes a file once it starts: looking for the camera starts nothing.
    const auto started = dir_ / "started";
    install(
        "videotestsrc ! video/x-raw,width=320,height=240 ! tee name=t ! queue ! videoconvert ! appsink name=sink "
        "t. ! queue ! filesink location=" +
        started.string());
    EXPECT_TRUE(Camera::isAvailable());
    EXPECT_TRUE(Camera::isAvailable());
    EXPECT_FALSE(std::filesystem::exists(started));
    EXPECT_FALSE(Camera::isCapturing());
    ASSERT_EQ(GstCameraTest::started(), true);
    EXPECT_TRUE(std::filesystem::exists(started));
    auto still = Camera::capturePicture();
    ASSERT_TRUE(still);
    EXPECT_EQ(still->width, 320);
    EXPECT_EQ(still->height, 240);
    ASSERT_TRUE(still->hasPixels());
    // The pattern's first bar is white, drawn opaque.
    EXPECT_GT(still->rgba[0], 180);
    EXPECT_EQ(still->rgba[3], 255);
    // No V4L2 device, no light: the torch stays off.
    EXPECT_FALSE(Camera::hasTorch());
    Camera::setTorchOn(true);
    EXPECT_FALSE(Camera::isTorchOn());
    Camera::stopCapture();
}

TEST_F(GstCameraTest, APipelineThatCannotStartLeavesTheCameraMissingWithOneMessage) {
    // `present`: what can be told without starting the pipeline.
    const struct {
        const char* name;
        std::string pipeline;
        std::string device;
        bool present;
        const char* reason;
    } cases[] = {
        {"unknown element", "mpos_no_such_source ! appsink name=sink", "", false, "cannot be built"},
        {"no appsink", "videotestsrc ! fakesink", "", false, "does not end in an appsink named \"sink\""},
        {"missing picture file", "filesrc location=/nonexistent/mpos.png ! pngdec ! imagefreeze ! appsink name=sink",
         "", true, "/nonexistent/mpos.png"},
        {"frames that cannot become RGBA", "audiotestsrc ! appsink name=sink", "", true, "stopped"},
        {"no such camera device", "v4l2src device=/dev/mpos-no-camera ! videoconvert ! appsink name=sink", "", false,
         "/dev/mpos-no-camera"},
        // The device key reaches the camera source as a device name, never as pipeline text.
        {"the device key's camera missing", "", "/dev/mpos-no-camera", false, "/dev/mpos-no-camera"},
        {"a device key that reads as pipeline text", "", "/dev/mpos-no-camera ! fakesink", false,
         "'/dev/mpos-no-camera ! fakesink'"},
        {"not a camera", "", "/dev/null", false, "/dev/null"},
        {"a device key without a camera source", "videotestsrc ! appsink name=sink", "/dev/video0", false,
         "has no v4l2src for the device /dev/video0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Camera::reset();
        install(c.pipeline, c.device);
        log::Capture capture;
        EXPECT_EQ(Camera::isAvailable(), c.present);
        EXPECT_EQ(started(), false);
        EXPECT_FALSE(Camera::isCapturing());
        EXPECT_FALSE(Camera::isStarting());
        EXPECT_FALSE(Camera::nextFrameImage());
        EXPECT_FALSE(Camera::capturePicture());
        // A second try fails alike, without a second line.
        EXPECT_EQ(started(), false);
        auto lines = capture.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("GStreamer camera cannot start"), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
    }
}

// A source that opens and never streams, as a camera another program holds may do.
constexpr const char* kStalling = "appsrc ! videoconvert ! appsink name=sink";

TEST_F(GstCameraTest, ACameraWithoutPicturesKeepsNobodyWaitingGivesUpWhenStoppedAndTimesOut) {
    auto clock = std::make_shared<VirtualClock>();
    ScopedClock scoped(clock);
    install(kStalling);
    // Until its first picture the camera is starting; the call came back at once.
    auto first = startCapture();
    EXPECT_FALSE(first->has_value());
    EXPECT_TRUE(Camera::isStarting());
    EXPECT_FALSE(Camera::isCapturing());
    EXPECT_FALSE(Camera::nextFrameImage());
    // The start waits for its first picture until a deadline on the clock.
    auto waiting = [&] { return clock->nextDeadline() == clock->now() + GstCamera::kFirstFrameTimeout; };
    ASSERT_TRUE(runMainUntil(waiting));

    // The screen leaves: the start gives up at once (it drops its deadline), and owes no answer.
    log::Capture capture;
    Camera::stopCapture();
    EXPECT_FALSE(Camera::isStarting());
    ASSERT_TRUE(runMainUntil([&] { return !clock->nextDeadline(); }));
    runMainFor(std::chrono::milliseconds(1));
    EXPECT_FALSE(first->has_value());
    EXPECT_TRUE(capture.lines().empty());

    // Started again and left waiting: after ten seconds it has failed, with one line.
    auto second = startCapture();
    ASSERT_TRUE(runMainUntil(waiting));
    clock->advance(GstCamera::kFirstFrameTimeout);
    ASSERT_TRUE(runMainUntil([&] { return second->has_value(); }));
    EXPECT_EQ(*second, false);
    EXPECT_FALSE(Camera::isStarting());
    EXPECT_FALSE(Camera::isCapturing());
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_NE(capture.lines()[0].find("delivered no picture within 10 s"), std::string::npos) << capture.lines()[0];
}

TEST(CameraSettingsTest, TheConfigurationChoosesTheCamera) {
    std::string error;
    ASSERT_TRUE(installCameraBackend({"gstreamer", "", ""}, error));
    auto camera = std::dynamic_pointer_cast<GstCamera>(Camera::backend());
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->pipeline(), GstCamera::kDefaultPipeline);
    EXPECT_EQ(camera->device(), "");
    // A device alone: the usual pipeline on that device.
    ASSERT_TRUE(installCameraBackend({"gstreamer", "", "/dev/video2"}, error));
    camera = std::dynamic_pointer_cast<GstCamera>(Camera::backend());
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->pipeline(), GstCamera::kDefaultPipeline);
    EXPECT_EQ(camera->device(), "/dev/video2");
    ASSERT_TRUE(installCameraBackend({"simulated", "", ""}, error));
    EXPECT_FALSE(Camera::backend());
    EXPECT_FALSE(installCameraBackend({"webcam", "", ""}, error));
    EXPECT_EQ(error, "unknown camera backend \"webcam\" (simulated or gstreamer)");
    Camera::reset();
}

}  // namespace
}  // namespace platform::device
