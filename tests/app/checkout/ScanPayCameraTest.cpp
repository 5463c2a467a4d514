// Scan-to-pay through the GStreamer camera: a payer's code held in front of the camera (a QR
// picture frozen in view by imagefreeze) pays the order once, end to end against the simulated
// platform; a camera that cannot start leaves the scanner telling so; one that gives no picture
// leaves the screen waiting and usable.
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include <gtest/gtest.h>

#include "app/checkout/QRScanPayViewController.h"
#include "platform/device/GstCamera.h"
#include "platform/device/PhotoLibrary.h"
#include "platform/device/QrCodeImage.h"
#include "platform/image/Png.h"
#include "tests/app/checkout/PaymentFixture.h"

namespace paytest {
namespace {

namespace ui = platform::ui;
using app::QRScanPayViewController;
using platform::device::Camera;

constexpr const char* kPayerCode = "281234567890123456";

class ScanPayCameraTest : public PaymentTest {
  protected:
    void SetUp() override {
        PaymentTest::SetUp();
        dir_ = std::filesystem::temp_directory_path() / ("mpos-scancamera-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        Camera::reset();
        platform::device::PhotoLibrary::reset();
        std::filesystem::remove_all(dir_);
        PaymentTest::TearDown();
    }
    void useCamera(const std::string& pipeline) {
        std::string error;
        ASSERT_TRUE(platform::device::installCameraBackend({"gstreamer", pipeline, ""}, error)) << error;
    }
    std::shared_ptr<QRScanPayViewController> open(std::shared_ptr<app::OrderData> order) {
        auto vc = std::make_shared<QRScanPayViewController>();
        vc->setOrderData(std::move(order));
        vc->setHidesBottomBarWhenPushed(true);
        return push(vc);
    }

    // A PNG file of the payer's code.
    std::string payerCode() {
        auto png = platform::image::encodePNG(platform::device::qrCodeImage(kPayerCode, 5));
        auto file = dir_ / "payer.png";
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        return file.string();
    }

    std::filesystem::path dir_;
};

TEST_F(ScanPayCameraTest, ACodeInFrontOfTheCameraPaysTheOrderOnce) {
    useCamera("filesrc location=" + payerCode() + " ! pngdec ! imagefreeze ! videoconvert ! appsink name=sink");

    auto order = scanOrder("1234");
    auto scan = open(order);
    ASSERT_TRUE(driver().runUntil([&] { return driver().top<app::JingDongResultViewController>() != nullptr; }));
    settle();
    // The code stays in view, but the scanner stopped on the first frame that held it.
    driver().runFor(ui::ScanViewController::kFrameInterval * 10);
    auto pays = requests("CodePay");
    ASSERT_EQ(pays.size(), 1u);
    EXPECT_EQ(pays[0].value("payAcc"), kPayerCode);
    EXPECT_EQ(pays[0].value("orderAmt"), "1234");
    EXPECT_TRUE(orderPaid(*order->orderId()));
    EXPECT_EQ(driver().top<app::JingDongResultViewController>()->stateinfo, "收款成功");
    // The scanner left the screen: the camera is off.
    EXPECT_FALSE(scan->isScanning());
    EXPECT_FALSE(Camera::isCapturing());
}

TEST_F(ScanPayCameraTest, ACameraThatCannotStartLeavesTheScannerTellingSo) {
    useCamera("v4l2src device=/dev/mpos-no-camera ! videoconvert ! appsink name=sink");
    auto scan = open(scanOrder("50"));
    ASSERT_TRUE(driver().runUntil([&] { return !scan->isWaitingForCamera(); }));
    EXPECT_FALSE(scan->isScanning());
    EXPECT_FALSE(driver().isShown("scanWaiting"));
    EXPECT_EQ(driver().text("scanNotice"), "请在设置->隐私中允许本程序访问相机");
    EXPECT_TRUE(requests("CodePay").empty());
}

TEST_F(ScanPayCameraTest, WhileTheCameraGivesNoPictureTheScreenWaitsAndALibraryPicturePays) {
    // A source that opens and never streams, as a camera another program holds may do.
    useCamera("appsrc ! videoconvert ! appsink name=sink");
    auto order = scanOrder("1234");
    auto scan = open(order);
    // The screen came up at once and waits for the camera under its usual notice.
    EXPECT_TRUE(scan->isWaitingForCamera());
    EXPECT_TRUE(Camera::isStarting());
    EXPECT_TRUE(driver().isShown("scanWaiting"));
    EXPECT_EQ(driver().text("scanNotice"), "将二维码/条码放入框内,即可自动扫描");

    // Its buttons work meanwhile: a library picture of the code pays, and the camera is let go.
    platform::device::PhotoLibrary::setPickedImageFile(payerCode());
    ASSERT_TRUE(driver().tap("btnPhoto"));
    EXPECT_FALSE(scan->isWaitingForCamera());
    EXPECT_FALSE(Camera::isStarting());
    ASSERT_TRUE(driver().runUntil([&] { return driver().top<app::JingDongResultViewController>() != nullptr; }));
    auto pays = requests("CodePay");
    ASSERT_EQ(pays.size(), 1u);
    EXPECT_EQ(pays[0].value("payAcc"), kPayerCode);
    EXPECT_FALSE(Camera::isCapturing());
}

}  // namespace
}  // namespace paytest
