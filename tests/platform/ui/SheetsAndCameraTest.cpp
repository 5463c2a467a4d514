// The camera picker fed with picture files (permission, crop box) and the share and activity
// sheets, recorded.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/device/Camera.h"
#include "platform/device/GstCamera.h"
#include "platform/image/Jpeg.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/ShareSheet.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTestScope.h"

namespace platform::ui {
namespace {

using device::Camera;
using device::CameraAuthorization;

// Records each delivered picture and dismisses the picker itself, which is why the tests find
// nothing presented after a shot.
struct Picked : ImagePickerControllerDelegate {
    std::vector<PickedImage> pictures;
    void imagePickerControllerDidFinishPicking(ImagePickerController& picker, const PickedImage& p) override {
        pictures.push_back(p);
        picker.dismissViewController(true);
    }
};

// A 400 x 300 photo: the left half red, the right half blue.
std::string writePhoto(const std::filesystem::path& dir) {
    // Pixels are appended row by row as RGBA: columns 0 to 199 are (220, 20, 20) and columns 200
    // to 399 are (20, 20, 220), 480,000 bytes in all.
    image::Image img;
    img.width = 400;
    img.height = 300;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            bool left = x < 200;
            img.rgba.insert(img.rgba.end(), {std::uint8_t(left ? 220 : 20), 20, std::uint8_t(left ? 20 : 220), 255});
        }
    // JPEG is lossy, so the tests check colours against a threshold of 180 rather than exact
    // values.
    auto jpeg = image::encodeJPEG(img, 0.95);
    auto path = dir / "photo.jpg";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    return path.string();
}

class SheetsAndCameraTest : public ::testing::Test {
  protected:
    // A plain screen is made the root so that each test has something to present pickers and
    // sheets from.
    void SetUp() override {
        Camera::reset();
        SocialShare::reset();
        dir_ = std::filesystem::temp_directory_path() / ("mpos-camera-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        screen_ = std::make_shared<ViewController>();
        ui_.window()->setRootViewController(screen_);
    }
    void TearDown() override {
        Camera::reset();
        SocialShare::reset();
        std::filesystem::remove_all(dir_);
    }
    std::shared_ptr<ImagePickerController> presentPicker(const std::shared_ptr<Picked>& delegate) {
        // A camera picker with a 200 x 200 crop; presenting it is what brings up the permission
        // prompt that the tests count.
        auto picker = std::make_shared<ImagePickerController>();
        picker->setSourceType(ImagePickerSourceType::Camera);
        picker->setCropSize({200, 200});
        picker->setDelegate(delegate);
        screen_->presentViewController(picker, true);
        return picker;
    }

    testing::UiTestScope ui_;
    std::filesystem::path dir_;
    std::shared_ptr<ViewController> screen_;
};

TEST_F(SheetsAndCameraTest, PickerAsksOnceThenDeliversTheCropBoxAtItsSize) {
    Camera::feedImageFiles({writePhoto(dir_)});
    auto delegate = std::make_shared<Picked>();
    presentPicker(delegate);
    // The status starts out undetermined after the reset, and presenting prompts once; the prompt
    // grants access, so the status becomes Authorized.
    EXPECT_EQ(Camera::prompts(), 1);
    EXPECT_EQ(Camera::authorizationStatus(), CameraAuthorization::Authorized);
    ASSERT_TRUE(ui_.driver().tap("shutterButton"));
    ASSERT_EQ(delegate->pictures.size(), 1u);
    auto& p = delegate->pictures[0];
    EXPECT_EQ(p.originalImage->width, 400);
    // The crop is a 300 x 300 square centred in the 400 x 300 photo, covering x from 50 to 349,
    // scaled to 200: edited x 5 maps to about photo x 57 (red) and x 195 to about 342 (blue).
    ASSERT_EQ(p.editedImage->width, 200);
    EXPECT_EQ(p.editedImage->height, 200);
    // The centred 300 x 300 part: red on the left edge, blue on the right.
    auto at = [&](int x, int y) { return &p.editedImage->rgba[(std::size_t(y) * 200 + x) * 4]; };
    EXPECT_GT(at(5, 100)[0], 180);
    EXPECT_GT(at(195, 100)[2], 180);
    EXPECT_FALSE(screen_->presentedViewController());

    // Asked again: no second prompt.
    presentPicker(delegate);
    // The status is now Authorized, so presenting again does not prompt.
    EXPECT_EQ(Camera::prompts(), 1);
}

// Editing allowed, without a crop box of its own: the largest square of the picture in view,
// at its size in the preview, with a square box shown; without a camera the source is refused.
TEST_F(SheetsAndCameraTest, EditingGivesTheCentreSquareAndTheCameraMayBeMissing) {
    Camera::feedImageFiles({writePhoto(dir_)});
    auto delegate = std::make_shared<Picked>();
    auto picker = std::make_shared<ImagePickerController>();
    picker->setSourceType(ImagePickerSourceType::Camera);
    picker->setAllowsEditing(true);
    picker->setDelegate(delegate);
    screen_->presentViewController(picker, true);
    auto box = ui_.driver().find("cropBox");
    ASSERT_TRUE(box);
    EXPECT_FALSE(box->isHidden());
    // With no crop size set, the box shown for editing is square, and the still is delivered at
    // the box's size in the preview.
    EXPECT_EQ(box->frame().width, box->frame().height);
    ASSERT_TRUE(ui_.driver().tap("shutterButton"));
    ASSERT_EQ(delegate->pictures.size(), 1u);
    auto& p = delegate->pictures[0];
    ASSERT_TRUE(p.editedImage);
    EXPECT_EQ(p.editedImage->width, p.editedImage->height);
    EXPECT_EQ(p.editedImage->width, int(box->frame().width));
    // The centred 300 x 300 part of the photo: red on the left edge, blue on the right.
    int side = p.editedImage->width;
    auto at = [&](int x, int y) { return &p.editedImage->rgba[(std::size_t(y) * side + x) * 4]; };
    EXPECT_GT(at(3, side / 2)[0], 180);
    EXPECT_GT(at(side - 3, side / 2)[2], 180);

    EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera));
    // With the camera marked missing, only the camera source is refused; the photo library stays
    // available.
    Camera::setAvailable(false);
    EXPECT_FALSE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera));
    EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::PhotoLibrary));
}

TEST_F(SheetsAndCameraTest, WithoutPermissionOrPictureTheShutterIsOff) {
    struct Case {
        const char* name;
        CameraAuthorization status;
        bool grant;
        bool fed;
    } cases[] = {{"denied at the prompt", CameraAuthorization::NotDetermined, false, true},
                 {"restricted", CameraAuthorization::Restricted, true, true},
                 {"nothing in view", CameraAuthorization::Authorized, true, false}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case resets the camera so that its status, prompt answer and fed frames start
        // fresh.
        Camera::reset();
        Camera::setAuthorizationStatus(c.status);
        Camera::setPromptAnswer(c.grant);
        // The third case is authorized but has no frame to show, so there is nothing to shoot.
        if (c.fed) Camera::feedImageFiles({writePhoto(dir_)});
        auto delegate = std::make_shared<Picked>();
        auto picker = presentPicker(delegate);
        // In every case the shutter tap and takePicture both fail and a message is shown; cancel
        // still dismisses the picker.
        EXPECT_FALSE(ui_.driver().tap("shutterButton"));
        EXPECT_FALSE(picker->takePicture());
        EXPECT_TRUE(delegate->pictures.empty());
        EXPECT_FALSE(ui_.driver().text("cameraMessage").empty());
        ASSERT_TRUE(ui_.driver().tap("cancelButton"));
        EXPECT_FALSE(screen_->presentedViewController());
    }
}

// The GStreamer camera behind the picker: a test pattern in view, a still of the pipeline's
// size with the crop box's part; the camera runs only while the picker is up.
TEST_F(SheetsAndCameraTest, TheGStreamerCameraGivesThePickerItsStill) {
    std::string error;
    // A test-pattern pipeline at 640 x 480 ending in an appsink named sink; the last field is left
    // empty.
    ASSERT_TRUE(device::installCameraBackend(
        {"gstreamer", "videotestsrc ! video/x-raw,width=640,height=480 ! videoconvert ! appsink name=sink", ""},
        error));
    ASSERT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera));
    auto delegate = std::make_shared<Picked>();
    presentPicker(delegate);
    // The camera starts on its own thread; the picker says nothing meanwhile.
    EXPECT_EQ(ui_.driver().text("cameraMessage"), "");
    // The camera starts on its own thread, so the virtual clock is run until capture is reported.
    ASSERT_TRUE(ui_.driver().runUntil([] { return Camera::isCapturing(); }));
    // One preview interval lets the picker refresh its preview before the shutter is tapped.
    ui_.driver().runFor(ImagePickerController::kPreviewInterval);
    EXPECT_EQ(ui_.driver().text("cameraMessage"), "");
    ASSERT_TRUE(ui_.driver().tap("shutterButton"));
    ASSERT_EQ(delegate->pictures.size(), 1u);
    // The original has the pipeline's size, and the edited image is the 200-wide crop from
    // presentPicker.
    EXPECT_EQ(delegate->pictures[0].originalImage->width, 640);
    EXPECT_EQ(delegate->pictures[0].originalImage->height, 480);
    ASSERT_TRUE(delegate->pictures[0].editedImage);
    EXPECT_EQ(delegate->pictures[0].editedImage->width, 200);
    EXPECT_FALSE(screen_->presentedViewController());
    // Dismissing the picker stops the capture.
    EXPECT_FALSE(Camera::isCapturing());

    // A camera that cannot start: no camera for the source check, and the picker says so.
    ASSERT_TRUE(device::installCameraBackend(
        {"gstreamer", "v4l2src device=/dev/mpos-no-camera ! appsink name=sink", ""}, error));
    EXPECT_FALSE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera));
    auto picker = presentPicker(delegate);
    ASSERT_TRUE(ui_.driver().runUntil([&] { return ui_.driver().text("cameraMessage") == "相机不可用"; }));
    EXPECT_FALSE(picker->takePicture());
    ASSERT_TRUE(ui_.driver().tap("cancelButton"));
}

// Answers the sheet's direct-share question with `direct` and records each finished share.
struct Sharer : ShareSheetDelegate {
    bool direct = true;
    std::vector<ShareResponse> finished;
    bool isDirectShareInIconActionSheet() override { return direct; }
    void didFinishShare(const ShareResponse& r) override { finished.push_back(r); }
};

TEST_F(SheetsAndCameraTest, ShareSheetIsRecordedAndAChannelReportsSuccess) {
    auto sharer = std::make_shared<Sharer>();
    std::vector<std::string> channels = {SocialShare::kWechatSession, SocialShare::kQQ};
    // The sheet is recorded on presentation, with its image name and channel list, before any tap.
    auto sheet = SocialShare::presentShareSheet(screen_, "94ee61b81a93fbfb76c66bf3", "下载吧,http://x/d",
                                                Image::named("icon"), channels, sharer);
    ASSERT_TRUE(sheet);
    ASSERT_EQ(SocialShare::history().size(), 1u);
    EXPECT_EQ(SocialShare::history()[0].imageName, "icon");
    EXPECT_EQ(SocialShare::history()[0].channels, channels);
    EXPECT_TRUE(ui_.driver().isShown("share_qq"));
    // A tap on a channel finishes with code 200 and that channel as the data's first key, records
    // the channel as shared-to, and closes the sheet.
    ASSERT_TRUE(ui_.driver().tap("share_qq"));
    ASSERT_EQ(sharer->finished.size(), 1u);
    EXPECT_EQ(sharer->finished[0].responseCode, 200);
    EXPECT_EQ(sharer->finished[0].data.begin().key(), SocialShare::kQQ);
    EXPECT_EQ(SocialShare::history()[0].sharedTo, SocialShare::kQQ);
    EXPECT_TRUE(SocialShare::history()[0].direct);
    EXPECT_FALSE(screen_->presentedViewController());
    // Once the sheet has shared and closed, share("sina") returns false.
    EXPECT_FALSE(sheet->share("sina"));
}

TEST_F(SheetsAndCameraTest, ActivitySheetLeavesOutTheExcludedActivities) {
    auto sheet = std::make_shared<ActivityViewController>(
        std::vector<ActivityItem>{{"Marovell", nullptr}, {"", Image::named("icon")}, {"", nullptr}});
    // Three activity types are excluded; the four offered are what remain of the sheet's list.
    sheet->setExcludedActivityTypes({ActivityType::Print, ActivityType::CopyToPasteboard, ActivityType::Mail});
    ASSERT_TRUE(screen_->presentViewController(sheet, true));
    ASSERT_EQ(ActivityViewController::shown().size(), 1u);
    auto offered = sheet->offeredActivities();
    for (auto t : {ActivityType::Print, ActivityType::CopyToPasteboard, ActivityType::Mail})
        EXPECT_EQ(std::count(offered.begin(), offered.end(), t), 0);
    EXPECT_EQ(offered.size(), 4u);
    EXPECT_FALSE(ui_.driver().isShown(std::string("activity_") + activityName(ActivityType::Print)));
    // Cancel closes the sheet without choosing anything.
    ASSERT_TRUE(ui_.driver().tap("sheetCancel"));
    EXPECT_FALSE(screen_->presentedViewController());
}

}  // namespace
}  // namespace platform::ui
