// The receipt: the print-text lookup, its labels and heading, the map around the session's
// position, the detail table, and the picture saved to the photo album (or refused).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/data/UserBaseData.h"
#include "platform/image/Png.h"
#include "platform/store/AtomicFile.h"
#include "platform/store/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/MapView.h"
#include "platform/ui/ScrollView.h"
#include "tests/app/checkout/CheckoutFixture.h"

namespace checkouttest {
namespace {

class ReceiptTest : public CheckoutTest {
  protected:
    std::shared_ptr<app::OrderReceiptViewController> show(const std::string& printInfo) {
        auto receipt = std::make_shared<app::OrderReceiptViewController>();
        auto order = std::make_shared<app::OrderData>();
        order->setOrderAmt("1234");
        order->setOrderDesc("手机充值");
        receipt->setOrder(order);
        receipt->setPrintInfo(printInfo);
        auto signature = std::make_shared<platform::ui::Image>();
        signature->width = signature->height = 2;
        // A 2×2 RGBA image needs 2 × 2 × 4 = 16 bytes, all set to 200 here.
        signature->rgba.assign(16, 200);
        receipt->setSignImg(signature);
        nav()->pushViewController(receipt, false);
        settle();
        return receipt;
    }
};

TEST_F(ReceiptTest, PrintTextLookupTakesTheFirstItemWhoseKeyHoldsTheText) {
    // One controller serves every case. setPrintInfo replaces the text and the lookup reads the
    // current text on each call.
    auto receipt = show("");
    struct Case {
        const char* printInfo;
        const char* key;
        const char* value;
    } cases[] = {
        {"00交易类型 消费,00日期 2027-01-01", "日期", "2027-01-01"},
        {"00时间 10:00:00 北京时间", "时间", "10:00:00"},        // only the word after the first blank
        {"交易类型消费,交易类型 退货", "交易类型", "退货"},      // an item without a blank is skipped
        {"持卡人卡号 6222**1234,卡号 1", "卡号", "6222**1234"},  // a key holding the text matches; first wins
        {"日期  2027-01-01", "日期", ""},                        // two blanks: an empty value
        {"日期 ", "日期", ""},
        {"交易类型 消费", "", ""},
        {"", "日期", ""},
    };
    // Items are split at commas. An item matches when its part before the first blank contains the
    // key, and the value is the word after that blank. For example, "00时间 10:00:00 北京时间" with key
    // "时间" gives "10:00:00".
    for (const auto& c : cases) {
        // Labels any failure with the print text of the case.
        SCOPED_TRACE(c.printInfo);
        receipt->setPrintInfo(c.printInfo);
        EXPECT_EQ(receipt->getValueFromPrintInfoByKey(c.key), c.value);
    }
}

TEST_F(ReceiptTest, LabelsHeadingMapAndTable) {
    auto& d = driver();
    // The position is set before show, so the receipt built there reads it.
    app::UserBaseData::current()->setLat(39.90421f);
    app::UserBaseData::current()->setLon(116.40741f);
    // Time before date in the print text: the label still reads date, then time.
    auto receipt =
        show("00时间 10:11:12,00交易流水号 000123,00日期 2027-01-01,00交易类型 消费,00持卡人卡号 622202*********3446");
    EXPECT_EQ(receipt->title(), "签购单");
    EXPECT_EQ(d.text("transTypeLabel"), "消费");
    // The date comes first and the time after one blank, even though the print text gives the time
    // first.
    EXPECT_EQ(d.text("transTimeLabel"), "2027-01-01 10:11:12");
    EXPECT_EQ(d.text("paymentAccountLabel"), "622202*********3446");
    EXPECT_EQ(d.text("transSerialLabel"), "000123");
    EXPECT_EQ(d.text("receiveAccountLabel"), "手机充值");
    // The order amount "1234" is shown divided by 100 with two decimals.
    EXPECT_EQ(d.text("transAmountLabel"), "12.34");
    EXPECT_EQ(d.text("orderReceiptTitleLabel"), "Marovell交易签购单");
    EXPECT_EQ(d.text("orderReceiptAddLabel"), "Marovell移动支付终端");
    EXPECT_EQ(receipt->signImgView->image(), receipt->signImg());
    EXPECT_EQ(receipt->scrollView->frame().height, 504.0);
    EXPECT_EQ(receipt->scrollView->contentSize().height, 504.0);
    // The map: the single-precision position as "%f" read back, 1304.672 m each way, fitted.
    const auto& region = receipt->mapView->region();
    EXPECT_DOUBLE_EQ(region.center.latitude, 39.904209);
    EXPECT_DOUBLE_EQ(region.center.longitude, 116.407410);
    // The span in degrees is the metre distance divided by kMetersPerDegree, checked to within
    // 1e-12.
    EXPECT_NEAR(region.span.latitudeDelta, 1304.672 / platform::ui::kMetersPerDegree, 1e-12);
    EXPECT_FALSE(receipt->mapView->isScrollEnabled());
    EXPECT_FALSE(receipt->mapView->isZoomEnabled());
    EXPECT_TRUE(receipt->mapView->lastRegionAnimated());
    // The centre text rounds each coordinate to four decimals.
    EXPECT_EQ(receipt->mapView->centerText(), "39.9042, 116.4074");
    // The streamed message calls front() only when the expectation fails, which is when the list
    // has at least one entry.
    EXPECT_TRUE(d.layoutProblems().empty()) << d.layoutProblems().front();

    // No print text, no position yet: blanks, and the map at (0, 0).
    app::UserBaseData::current()->setLat(0);
    app::UserBaseData::current()->setLon(0);
    // Popping leaves a single receipt on the stack before the driver looks labels up by name.
    nav()->popViewController(false);
    receipt = show("");
    for (const char* label : {"transTypeLabel", "paymentAccountLabel", "transSerialLabel"})
        EXPECT_EQ(d.text(label), "") << label;
    // With no date and no time, the label holds only the blank that joins them.
    EXPECT_EQ(receipt->transTimeLabel->text(), " ");
    EXPECT_EQ(receipt->mapView->region().center, (platform::ui::Coordinate{0, 0}));

    // Detail rows, when a caller gives some: 48 points, white on odd rows.
    receipt->setTableData({{"商户名称", "张三"}, {"终端号", "0001"}});
    // Data is reloaded after setTableData and before the rows are counted.
    receipt->receiptTbl->reloadData();
    ASSERT_EQ(receipt->receiptTbl->numberOfRows(0), 2u);
    auto second = std::dynamic_pointer_cast<app::OrderReceiptCell>(receipt->receiptTbl->cellForRow({0, 1}));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->descLabel->text(), "终端号");
    EXPECT_EQ(second->resultLabel->text(), "0001");
    EXPECT_EQ(second->bgview->backgroundColor(), platform::ui::Color::white());
    EXPECT_EQ(receipt->receiptTbl->rectForRow({0, 1}).height, 48.0);
}

// Runs the receipt against a copy of the resources whose display name holds "商户版" at both ends.
// Both occurrences are dropped, so the title still reads "Marovell交易签购单".
TEST_F(ReceiptTest, TheEditionIsLeftOutOfTheProductName) {
    auto& d = driver();
    auto original = platform::store::Bundle::main().resourcePath();
    // The process id in the folder name keeps concurrent test processes apart.
    auto folder = std::filesystem::temp_directory_path() / ("mpos-receipt-" + std::to_string(::getpid()));
    // Clears a folder left by an earlier run with the same id, because the recursive copy fails on
    // files that already exist.
    std::filesystem::remove_all(folder);
    std::filesystem::copy(original, folder, std::filesystem::copy_options::recursive);
    auto info = platform::store::readJsonObject(folder / "Info.json").value();
    info["CFBundleDisplayName"] = "商户版Marovell商户版";
    ASSERT_TRUE(platform::store::writeFileAtomically(folder / "Info.json", info.dump()));
    platform::store::Bundle::setMainResources(folder);
    show("");
    // The labels were filled during show, so restoring the resources and deleting the copy first
    // still tests the copied name.
    platform::store::Bundle::setMainResources(original);
    std::filesystem::remove_all(folder);
    EXPECT_EQ(d.text("orderReceiptTitleLabel"), "Marovell交易签购单");
    EXPECT_EQ(d.text("orderReceiptAddLabel"), "Marovell移动支付终端");
}

TEST_F(ReceiptTest, SaveKeepsThePictureThenReturnsOrSaysItFailed) {
    auto& d = driver();
    auto receipt = show("00交易类型 消费");
    // While a failure is set, the album refuses saves. The toast shows a fixed "保存失败" rather than
    // this message.
    platform::device::PhotoAlbum::setFailure("用户拒绝访问相册");
    receipt->navigationItem().leftBarButtonItem->action();
    // settle lets the save finish and report its failure.
    settle();
    EXPECT_EQ(d.visibleToasts(), std::vector<std::string>{"保存失败"});
    EXPECT_EQ(d.topViewController(), receipt);
    EXPECT_TRUE(platform::device::PhotoAlbum::savedFiles().empty());

    // reset clears the failure, so the next save succeeds.
    platform::device::PhotoAlbum::reset();
    receipt->navigationItem().leftBarButtonItem->action();
    settle();
    auto files = platform::device::PhotoAlbum::savedFiles();
    ASSERT_EQ(files.size(), 1u);
    auto bytes = platform::store::readFile(files[0]);
    ASSERT_TRUE(bytes);
    auto picture =
        platform::image::decodePNG(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
    double scale = platform::ui::Application::shared().screenScale();  // pixels per point
    // Pixels are points times the screen scale. At scale 2, the 504-point height gives 1008
    // pixels.
    EXPECT_EQ(picture.width, receipt->scrollView->frame().width * scale);
    EXPECT_EQ(picture.height, 504.0 * scale);
    // After a successful save the receipt is popped, leaving only the root.
    EXPECT_EQ(nav()->viewControllers().size(), 1u);

    // "Complete" returns without saving.
    receipt = show("");
    receipt->navigationItem().rightBarButtonItem->action();
    // The right button pops without settle, and the album still holds only the earlier file.
    EXPECT_EQ(nav()->viewControllers().size(), 1u);
    EXPECT_EQ(platform::device::PhotoAlbum::savedFiles().size(), 1u);
}

}  // namespace
}  // namespace checkouttest
