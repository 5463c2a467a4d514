// Scan-to-pay against the simulated platform: codes from the camera and from the photo library
// pay the order once, failed readings ask again, any answer opens the result screen, and the
// bottom bar, torch and permission behave.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/checkout/CheckoutSupport.h"
#include "app/checkout/QRScanPayViewController.h"
#include "platform/device/Camera.h"
#include "platform/device/PhotoLibrary.h"
#include "platform/device/QrCodeImage.h"
#include "platform/device/Sounds.h"
#include "platform/image/Png.h"
#include "platform/log/Capture.h"
#include "platform/ui/Button.h"
#include "tests/app/checkout/PaymentFixture.h"

namespace paytest {
namespace {

namespace ui = platform::ui;
using app::QRScanPayViewController;
using platform::device::Camera;
using platform::device::PhotoLibrary;

constexpr const char* kPayerCode = "281234567890123456";

class ScanPayTest : public PaymentTest {
  protected:
    // The library and sounds are reset, so picks, permission and played sounds start empty in each
    // test. The folder name carries the process id.
    void SetUp() override {
        PaymentTest::SetUp();
        PhotoLibrary::reset();
        platform::device::Sounds::reset();
        dir_ = std::filesystem::temp_directory_path() / ("mpos-scanpay-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    // Resets the library before its picked file's folder is deleted.
    void TearDown() override {
        PhotoLibrary::reset();
        std::filesystem::remove_all(dir_);
        PaymentTest::TearDown();
    }
    // A PNG picture of the codes side by side (none: a blank picture).
    std::string picture(const std::vector<std::string>& codes) {
        // Each code gets a 220-pixel square, laid left to right. Two codes give 440 × 220, and
        // none gives one 220 × 220 square of opaque white.
        const int side = 220;
        platform::image::Image out;
        out.width = side * int(std::max<std::size_t>(codes.size(), 1));
        out.height = side;
        out.rgba.assign(std::size_t(out.width) * side * 4, 255);
        for (std::size_t i = 0; i < codes.size(); ++i) {
            auto code = platform::device::qrCodeImage(codes[i], 5);
            // Rows are copied one by one, clipped to 220 pixels each way. Code i starts at byte (y
            // × out.width + i × 220) × 4, so i = 1, y = 0 starts at byte 880.
            for (int y = 0; y < code.height && y < side; ++y)
                std::copy_n(code.rgba.begin() + std::ptrdiff_t(y) * code.width * 4, std::min(code.width, side) * 4,
                            out.rgba.begin() + (std::ptrdiff_t(y) * out.width + int(i) * side) * 4);
        }
        auto png = platform::image::encodePNG(out);
        // The counter gives each call a new file, so a later picture cannot overwrite one still
        // queued for the camera or library.
        auto path = dir_ / ("picture" + std::to_string(++pictures_) + ".png");
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        return path.string();
    }
    std::shared_ptr<QRScanPayViewController> open(std::shared_ptr<app::OrderData> order) {
        auto vc = std::make_shared<QRScanPayViewController>();
        vc->setOrderData(std::move(order));
        vc->setHidesBottomBarWhenPushed(true);
        return push(vc);
    }
    // The camera shows `file`; the scanner reads it within a few frames.
    void show(const std::string& file) {
        // Feeds the file to the simulated camera and runs three frame intervals, enough for the
        // scanner to read it and send.
        Camera::feedImageFiles({file});
        driver().runFor(ui::ScanViewController::kFrameInterval * 3);
        settle();
    }
    std::shared_ptr<app::JingDongResultViewController> result() {
        return driver().top<app::JingDongResultViewController>();
    }

    std::filesystem::path dir_;
    int pictures_ = 0;
};

TEST_F(ScanPayTest, ACodeSeenByTheCameraPaysTheOrderAndOpensTheResult) {
    platform::log::Capture capture;
    auto order = scanOrder("1234");
    auto scan = open(order);
    EXPECT_EQ(scan->title(), "扫码付款");
    show(picture({kPayerCode}));
    auto pays = requests("CodePay");
    ASSERT_EQ(pays.size(), 1u);
    EXPECT_EQ(pays[0].value("walletType"), "1");
    EXPECT_EQ(pays[0].value("payAcc"), kPayerCode);
    EXPECT_EQ(pays[0].value("orderId"), *order->orderId());
    EXPECT_EQ(pays[0].value("orderAmt"), "1234");
    EXPECT_EQ(pays[0].value("merchantId"), *order->merchantId());
    EXPECT_EQ(pays[0].value("productId"), *order->productId());
    // Exactly one success sound is played for the one reading.
    EXPECT_EQ(platform::device::Sounds::systemSoundsPlayed(),
              std::vector<unsigned>{ui::ScanViewController::kSuccessSoundId});
    EXPECT_TRUE(orderPaid(*order->orderId()));
    auto shown = result();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->hidesBottomBarWhenPushed());
    EXPECT_EQ(shown->transLogNo, *order->orderId());
    EXPECT_EQ(shown->stateinfo, "收款成功");
    EXPECT_EQ(shown->money, "1234");
    EXPECT_EQ(shown->transDate, "20270101");
    EXPECT_EQ(shown->transTime.size(), 6u);
    // The result screen shows the same amount-divided-by-100 form as the receipt.
    EXPECT_EQ(driver().text("moneyLabel"), "12.34");
    // The payer's code stays out of the logs.
    EXPECT_FALSE(capture.contains(kPayerCode));
    EXPECT_TRUE(capture.contains("scanResult:"));

    // Back on the scanner, the same code again: the paid order is refused, and told.
    nav()->popViewController(false);
    settle();
    show(picture({kPayerCode}));
    ASSERT_EQ(requests("CodePay").size(), 2u);
    ASSERT_TRUE(result());
    EXPECT_EQ(result()->stateinfo, "订单已支付");
    EXPECT_EQ(driver().text("stateLabel"), "订单已支付");
}

TEST_F(ScanPayTest, OnlyTheFirstCodeOfAPictureIsSentAndOnlyOncePerPayment) {
    auto order = scanOrder("50");
    auto scan = open(order);
    // A library picture while the camera's payment is in flight sends nothing more.
    sim_->setFaults(sim::SimFaults::delayed(std::chrono::seconds(30)));
    Camera::feedImageFiles({picture({"FIRST-CODE", "SECOND-CODE"})});
    driver().runUntil([&] { return scan->isPaying(); });
    PhotoLibrary::setPickedImageFile(picture({"THIRD-CODE"}));
    ASSERT_TRUE(driver().tap("btnPhoto"));
    // The held reply is released and faults cleared, so the payment completes and later requests
    // are normal.
    sim_->releaseHeld();
    sim_->clearFaults();
    settle();
    auto pays = requests("CodePay");
    ASSERT_EQ(pays.size(), 1u);
    // Of the two codes side by side, only the one at the left edge is sent.
    EXPECT_EQ(pays[0].value("payAcc"), "FIRST-CODE");
    EXPECT_TRUE(result());
}

TEST_F(ScanPayTest, ALibraryPictureOnlyPaysWithPermissionAndAFailedReadingScansAgain) {
    auto order = scanOrder("50");
    auto scan = open(order);
    // No permission: the message, and nothing opened.
    PhotoLibrary::setAuthorizationStatus(platform::device::PhotoAuthorization::Denied);
    ASSERT_TRUE(driver().tap("btnPhoto"));
    EXPECT_EQ(driver().alert()->title(), "提示");
    EXPECT_EQ(alertMessage(), QRScanPayViewController::kNoPhotoPermission);
    EXPECT_EQ(PhotoLibrary::picks(), 0);
    ASSERT_TRUE(driver().alert()->tapAction("知道了"));

    // A picture without a code: "识别失败"; closing it scans again.
    PhotoLibrary::setAuthorizationStatus(platform::device::PhotoAuthorization::Authorized);
    // A blank picture reads as "识别失败". Scanning stops while the alert is up and resumes when it is
    // closed.
    PhotoLibrary::setPickedImageFile(picture({}));
    ASSERT_TRUE(driver().tap("btnPhoto"));
    EXPECT_EQ(driver().alert()->title(), "扫码内容");
    EXPECT_EQ(alertMessage(), "识别失败");
    EXPECT_FALSE(scan->isScanning());
    ASSERT_TRUE(driver().alert()->tapAction("知道了"));
    EXPECT_TRUE(scan->isScanning());
    EXPECT_TRUE(requests("CodePay").empty());

    // A picture with a code pays exactly as the camera would.
    PhotoLibrary::setPickedImageFile(picture({kPayerCode}));
    ASSERT_TRUE(driver().tap("btnPhoto"));
    settle();
    auto pays = requests("CodePay");
    ASSERT_EQ(pays.size(), 1u);
    EXPECT_EQ(pays[0].value("payAcc"), kPayerCode);
    EXPECT_TRUE(orderPaid(*order->orderId()));
    EXPECT_EQ(result()->stateinfo, "收款成功");
}

TEST_F(ScanPayTest, TheBottomBarIsBuiltOnceAndTheTorchButtonFollowsTheTorch) {
    auto scan = open(scanOrder("50"));
    auto bar = scan->bottomItemsView;
    ASSERT_TRUE(bar);
    const auto& v = scan->view()->frame();
    // The bar is 100 points high and its top sits 164 points above the view's bottom. The torch
    // button is centred 70 points right of the middle, the photo button at a quarter of the width.
    EXPECT_EQ(bar->frame().y, v.height - 164);
    EXPECT_EQ(bar->frame().height, 100);
    EXPECT_EQ(scan->btnFlash->center().x, v.width / 2 + 70);
    EXPECT_EQ(scan->btnPhoto->center().x, v.width / 4);
    EXPECT_EQ(scan->btnFlash->backgroundImageForState(ui::ControlStateNormal)->name, "qrcode_scan_btn_flash_nor");
    ASSERT_TRUE(driver().tap("btnFlash"));
    EXPECT_TRUE(Camera::isTorchOn());
    EXPECT_EQ(scan->btnFlash->backgroundImageForState(ui::ControlStateNormal)->name, "qrcode_scan_btn_flash_down");
    ASSERT_TRUE(driver().tap("btnFlash"));
    EXPECT_FALSE(Camera::isTorchOn());

    // Pushing and popping another screen makes the scanner appear again. The same bar object
    // stays, and exactly one subview carries its name.
    push(std::make_shared<ui::ViewController>());
    nav()->popViewController(false);
    settle();
    EXPECT_EQ(scan->bottomItemsView, bar);
    int bars = 0;
    // Each match adds true, counted as 1.
    for (auto& sub : scan->view()->subviews()) bars += sub->name() == "bottomItemsView";
    EXPECT_EQ(bars, 1);
}

TEST_F(ScanPayTest, AnyAnswerOpensTheResultScreenAndAnEndedSessionSignsOut) {
    // Replies without their description: a payment is still told as paid, a refusal as a failure.
    auto without = [](const char* code) {
        sim::Reply reply("CodePay", "000001");
        reply.setCode(code, "");
        auto fault = sim::SimFaults::replacedBody(reply.xml());
        fault.onlyFor = "CodePay";
        return fault;
    };
    const struct {
        const char* name;
        sim::SimFaults fault;
        const char* status;
    } cases[] = {
        {"connection dropped", sim::SimFaults::dropped(), "网络连接失败,请稍后重试"},
        {"reply not XML", sim::SimFaults::replacedBody("not xml"), app::kUnreadableReply},
        {"paid, without a description", without("0000"), "交易成功"},
        {"refused, without a description", without("2001"), app::kUnreadableReply},
    };
    // Each case starts from the root with a fresh order and clears its fault before checking. The
    // result screen must come up with the amount "50" whatever went wrong.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto order = scanOrder("50");
        open(order);
        sim_->setFaults(c.fault);
        show(picture({kPayerCode}));
        sim_->clearFaults();
        ASSERT_TRUE(result());
        EXPECT_EQ(result()->stateinfo, c.status);
        EXPECT_EQ(result()->money, "50");
        // Returns to the root so the next case opens its own scanner.
        nav()->popToRootViewController(false);
        settle();
    }
    auto order = scanOrder("50");
    open(order);
    // With the session ended before the code is read, no result screen comes up and the order
    // stays unpaid.
    expireSessions();
    show(picture({kPayerCode}));
    EXPECT_TRUE(login());
    EXPECT_FALSE(result());
    EXPECT_FALSE(orderPaid(*order->orderId()));
}

}  // namespace
}  // namespace paytest
