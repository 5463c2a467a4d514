// The code-scanning screen over the simulated camera and photo library: frames read once each
// while scanning, the first frame holding codes reported and scanning stopped until resumed,
// library pictures reported even when they hold nothing, the torch and the camera permission.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/device/Camera.h"
#include "platform/device/PhotoLibrary.h"
#include "platform/device/QrCodeImage.h"
#include "platform/device/Sounds.h"
#include "platform/image/Png.h"
#include "platform/ui/PhotoLibraryPickerController.h"
#include "platform/ui/ScanViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTestScope.h"

namespace platform::ui {
namespace {

using device::Camera;
using device::PhotoLibrary;

// Keeps every array handed to the result callback, in arrival order, so a test can count the
// reports and look into each one; a report with no code is kept as an empty inner vector.
class RecordingScanner : public ScanViewController {
  public:
    void scanResultWithArray(const std::vector<ScanResult>& array) override { reports.push_back(array); }
    std::vector<std::vector<ScanResult>> reports;
};

class ScanScreenTest : public ::testing::Test {
  protected:
    // Camera, library and sound state is static, so it is reset before each test; otherwise frames
    // fed, picks, permissions and sounds played by one test would reach the next.
    void SetUp() override {
        Camera::reset();
        PhotoLibrary::reset();
        device::Sounds::reset();
        // The process id in the folder name keeps test processes that run side by side from
        // writing the same picture files; TearDown removes the folder.
        dir_ = std::filesystem::temp_directory_path() / ("mpos-scan-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        scanner_ = std::make_shared<RecordingScanner>();
    }
    void TearDown() override {
        // Reset again on the way out so that frames or a pick left unused here do not reach the
        // next suite.
        Camera::reset();
        PhotoLibrary::reset();
        std::filesystem::remove_all(dir_);
    }
    // A PNG file of `image`.
    std::string write(const std::string& name, const image::Image& image) {
        // The PNG bytes go to a file named `name` in the test folder, opened in binary mode and
        // truncated, so calling blankFile twice just rewrites blank.png; the full path comes back
        // for the camera or the library.
        auto png = image::encodePNG(image);
        auto path = dir_ / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        return path.string();
    }
    // The file takes its name from the text, so codeFile("6200001111") writes 6200001111.png and
    // two codes never share a file.
    std::string codeFile(const std::string& text) { return write(text + ".png", device::qrCodeImage(text, 6)); }
    std::string blankFile() {
        image::Image blank;
        // A 120 x 120 picture with every byte 255: opaque white with no code in it, 57,600 bytes
        // of RGBA.
        blank.width = blank.height = 120;
        blank.rgba.assign(120 * 120 * 4, 255);
        return write("blank.png", blank);
    }
    // Making the scanner the window's root is what makes it appear; the tests expect scanning to
    // start at that point.
    void show() { ui_.window()->setRootViewController(scanner_); }
    // Runs the virtual clock for n frame intervals; for example, frames(5) gives the camera five
    // chances to deliver a frame.
    void frames(int n) { ui_.driver().runFor(ScanViewController::kFrameInterval * n); }

    testing::UiTestScope ui_;
    std::filesystem::path dir_;
    std::shared_ptr<RecordingScanner> scanner_;
};

TEST_F(ScanScreenTest, TheFirstFrameWithACodeIsReportedOnceAndScanningWaitsForAResume) {
    // Asks for the scanned picture to be kept with each result, which is why imgScanned is set
    // below; the library test leaves this off and gets no image.
    scanner_->setNeedScanImage(true);
    show();
    EXPECT_TRUE(scanner_->isScanning());
    // The blank frame is read first and gives no report, so the single report after five frames
    // comes from the second frame; the third frame stays queued once scanning stops.
    Camera::feedImageFiles({blankFile(), codeFile("6200001111"), codeFile("6200002222")});
    frames(5);
    ASSERT_EQ(scanner_->reports.size(), 1u);
    ASSERT_EQ(scanner_->reports[0].size(), 1u);
    EXPECT_EQ(scanner_->reports[0][0].strScanned, "6200001111");
    EXPECT_EQ(scanner_->reports[0][0].strBarCodeType, "QR-Code");
    ASSERT_TRUE(scanner_->reports[0][0].imgScanned);
    EXPECT_TRUE(scanner_->reports[0][0].imgScanned->hasPixels());
    EXPECT_FALSE(scanner_->isScanning());

    // Resuming reads the frame left waiting in the queue, so the second report holds the third
    // file's text.
    scanner_->reStartDevice();
    frames(5);
    ASSERT_EQ(scanner_->reports.size(), 2u);
    EXPECT_EQ(scanner_->reports[1][0].strScanned, "6200002222");
    scanner_->reStartDevice();
    frames(20);  // every frame was read: nothing more
    EXPECT_EQ(scanner_->reports.size(), 2u);
}

TEST_F(ScanScreenTest, LibraryPicturesAreReportedEvenWithoutACode) {
    show();
    scanner_->openLocalPhoto();  // closed without a pick: nothing, scanning goes on
    EXPECT_TRUE(scanner_->reports.empty());
    EXPECT_TRUE(scanner_->isScanning());

    // Unlike a blank camera frame, which is skipped, a picked blank picture still gives one report
    // with an empty array, and it stops scanning.
    PhotoLibrary::setPickedImageFile(blankFile());
    scanner_->openLocalPhoto();
    ASSERT_EQ(scanner_->reports.size(), 1u);
    EXPECT_TRUE(scanner_->reports[0].empty());
    EXPECT_FALSE(scanner_->isScanning());

    PhotoLibrary::setPickedImageFile(codeFile("from the album"));
    // Scanning is already stopped at this point, yet the picked picture is still read and
    // reported.
    scanner_->openLocalPhoto();
    ASSERT_EQ(scanner_->reports.size(), 2u);
    ASSERT_EQ(scanner_->reports[1].size(), 1u);
    EXPECT_EQ(scanner_->reports[1][0].strScanned, "from the album");
    EXPECT_FALSE(scanner_->reports[1][0].imgScanned);  // images are kept only when asked for

    // The library's default status allows access; setting it to Denied turns the check off.
    EXPECT_TRUE(ScanViewController::isGetPhotoPermission());
    PhotoLibrary::setAuthorizationStatus(device::PhotoAuthorization::Denied);
    EXPECT_FALSE(ScanViewController::isGetPhotoPermission());
}

// Where the library is a folder, its picker screen lists the folder's pictures; the scanner
// rests while it is up and reads the picked one, or goes on scanning after a cancel.
TEST_F(ScanScreenTest, AFolderLibraryIsPickedFromOnItsOwnScreen) {
    const auto folder = dir_ / "Pictures";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(codeFile("from the folder"), folder / "code.png");
    std::filesystem::copy_file(blankFile(), folder / "blank.png");
    // The blank file is dated an hour back, and the listing at 135 puts code.png first, so the
    // picker lists the newest picture first.
    std::filesystem::last_write_time(folder / "blank.png",
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    PhotoLibrary::setFolder(folder);
    show();
    // Returns the picker that is presented, or null if nothing of that type is on screen.
    auto open = [&] {
        scanner_->openLocalPhoto();
        return std::dynamic_pointer_cast<PhotoLibraryPickerController>(scanner_->presentedViewController());
    };
    auto library = open();
    ASSERT_TRUE(library);
    EXPECT_FALSE(scanner_->isScanning());
    EXPECT_EQ(library->files(), (std::vector<std::filesystem::path>{folder / "code.png", folder / "blank.png"}));
    // Two files give the tags libraryPhoto0 and libraryPhoto1, so there is no third tag.
    ASSERT_TRUE(ui_.driver().find("libraryPhoto1"));
    EXPECT_FALSE(ui_.driver().find("libraryPhoto2"));
    EXPECT_TRUE(ui_.driver().layoutProblems().empty());
    // A cancel closes the picker with no report, and the scanner goes back to scanning.
    ASSERT_TRUE(ui_.driver().tap("libraryCancel"));
    EXPECT_FALSE(scanner_->presentedViewController());
    EXPECT_TRUE(scanner_->reports.empty());
    EXPECT_TRUE(scanner_->isScanning());

    ASSERT_TRUE(open());
    // Index 0 is code.png, the newest file, so its text is the one reported.
    ASSERT_TRUE(ui_.driver().tap("libraryPhoto0"));
    EXPECT_FALSE(scanner_->presentedViewController());
    ASSERT_EQ(scanner_->reports.size(), 1u);
    ASSERT_EQ(scanner_->reports[0].size(), 1u);
    EXPECT_EQ(scanner_->reports[0][0].strScanned, "from the folder");
    EXPECT_FALSE(scanner_->isScanning());
    EXPECT_EQ(PhotoLibrary::picks(), 0);  // the simulated pick was not used

    // An empty folder says so.
    std::filesystem::remove(folder / "code.png");
    std::filesystem::remove(folder / "blank.png");
    // The pick at 145 stopped scanning, so scanning is resumed before the picker is opened again
    // on the now empty folder.
    scanner_->reStartDevice();
    ASSERT_TRUE(open());
    EXPECT_EQ(ui_.driver().text("libraryEmpty"), "没有照片");
}

TEST_F(ScanScreenTest, TorchSoundPermissionAndLeaving) {
    show();
    EXPECT_FALSE(scanner_->isOpenFlash());
    // Each call toggles the torch, so two calls bring it back to off.
    scanner_->openOrCloseFlash();
    EXPECT_TRUE(scanner_->isOpenFlash());
    scanner_->openOrCloseFlash();
    EXPECT_FALSE(scanner_->isOpenFlash());
    ScanViewController::systemSound();
    EXPECT_EQ(device::Sounds::systemSoundsPlayed(), std::vector<unsigned>{ScanViewController::kSuccessSoundId});

    // Leaving stops scanning: frames fed meanwhile wait for the next appearance.
    ui_.window()->setRootViewController(std::make_shared<ViewController>());
    // Replacing the root view controller takes the scanner off screen, and scanning stops with it.
    EXPECT_FALSE(scanner_->isScanning());
    Camera::feedImageFiles({codeFile("later")});
    frames(5);
    EXPECT_TRUE(scanner_->reports.empty());

    // Without the camera's permission nothing is scanned, and the notice says why.
    Camera::setPromptAnswer(false);
    // With the status NotDetermined, the new scanner prompts on appearing, and the answer given is
    // a refusal.
    Camera::setAuthorizationStatus(device::CameraAuthorization::NotDetermined);
    auto denied = std::make_shared<RecordingScanner>();
    ui_.window()->setRootViewController(denied);
    frames(5);
    EXPECT_FALSE(denied->isScanning());
    EXPECT_TRUE(denied->reports.empty());
    EXPECT_EQ(ui_.driver().text("scanNotice"), "请在设置->隐私中允许本程序访问相机");
}

}  // namespace
}  // namespace platform::ui
