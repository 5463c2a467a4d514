// The GStreamer camera on pipelines that need no hardware: a QR picture held in view by
// imagefreeze reaches the code reader, a test pattern gives a still of the pipeline's size, and
// pipelines that cannot start leave the camera missing with one message.
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include <gtest/gtest.h>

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
        Camera::reset();
        dir_ = std::filesystem::temp_directory_path() / ("mpos-gstcamera-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        Camera::reset();
        std::filesystem::remove_all(dir_);
    }
    void install(const std::string& pipeline) {
        std::string error;
        ASSERT_TRUE(installCameraBackend({"gstreamer", pipeline}, error)) << error;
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

    ASSERT_TRUE(Camera::startCapture());
    auto frame = Camera::nextFrameImage();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, qrCodeImage("281234567890123456", 6).width);
    auto codes = readCodes(*frame);
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(codes[0].text, "281234567890123456");
    EXPECT_EQ(codes[0].symbology, "QR-Code");

    // A second screen shares the running camera; it stops with the last one.
    ASSERT_TRUE(Camera::startCapture());
    Camera::stopCapture();
    EXPECT_TRUE(Camera::pictureInView());
    Camera::stopCapture();
    EXPECT_FALSE(Camera::isCapturing());
    EXPECT_FALSE(Camera::pictureInView());
}

TEST_F(GstCameraTest, ATestPatternGivesAStillOfThePipelinesSizeAndNoTorch) {
    install("videotestsrc ! video/x-raw,width=320,height=240 ! videoconvert ! appsink name=sink");
    EXPECT_TRUE(Camera::isAvailable());
    EXPECT_FALSE(Camera::isCapturing());  // looking for the camera does not leave it running
    ASSERT_TRUE(Camera::startCapture());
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
    const struct {
        const char* name;
        std::string pipeline;
        const char* reason;
    } cases[] = {
        {"unknown element", "mpos_no_such_source ! appsink name=sink", "cannot be built"},
        {"no appsink", "videotestsrc ! fakesink", "does not end in an appsink named \"sink\""},
        {"missing picture file", "filesrc location=/nonexistent/mpos.png ! pngdec ! imagefreeze ! appsink name=sink",
         "/nonexistent/mpos.png"},
        {"frames that cannot become RGBA", "audiotestsrc ! appsink name=sink", "stopped"},
        {"no such camera device", "v4l2src device=/dev/mpos-no-camera ! videoconvert ! appsink name=sink",
         "/dev/mpos-no-camera"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Camera::reset();
        install(c.pipeline);
        log::Capture capture;
        EXPECT_FALSE(Camera::isAvailable());
        EXPECT_FALSE(Camera::startCapture());
        EXPECT_FALSE(Camera::isCapturing());
        EXPECT_FALSE(Camera::nextFrameImage());
        EXPECT_FALSE(Camera::capturePicture());
        auto lines = capture.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("GStreamer camera cannot start"), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
    }
}

TEST(CameraSettingsTest, TheConfigurationChoosesTheCamera) {
    std::string error;
    ASSERT_TRUE(installCameraBackend({"gstreamer", ""}, error));
    auto camera = std::dynamic_pointer_cast<GstCamera>(Camera::backend());
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->pipeline(), GstCamera::kDefaultPipeline);
    ASSERT_TRUE(installCameraBackend({"simulated", ""}, error));
    EXPECT_FALSE(Camera::backend());
    EXPECT_FALSE(installCameraBackend({"webcam", ""}, error));
    EXPECT_EQ(error, "unknown camera backend \"webcam\" (simulated or gstreamer)");
    Camera::reset();
}

}  // namespace
}  // namespace platform::device
