// QR-code collection against the simulated platform: the amount's keystrokes and limits, the
// order of each kind, the card shown from the chooser, the payment code drawn and enlarged, a
// refused order, and the result screen.
#include <gtest/gtest.h>

#include "app/account/BankCardListViewController.h"
#include "app/checkout/QRScanPayViewController.h"
#include "app/services/JingDongCodeViewController.h"
#include "app/services/JingDongFViewController.h"
#include "app/services/PVAvatarBrowser.h"
#include "app/shell/JingDongResultViewController.h"
#include "platform/core/RunLoop.h"
#include "platform/device/CodeReader.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/DoubleClick.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TouchInput.h"
#include "platform/ui/Window.h"
#include "tests/app/services/ServiceFixture.h"

namespace servicetest {
namespace {

using app::JingDongFViewController;

class QrCollectionTest : public ServiceTest {
  protected:
    std::shared_ptr<JingDongFViewController> collection(const std::string& type) {
        return open<JingDongFViewController>("Nib", "JingDongFViewController",
                                             [&](JingDongFViewController& c) { c.type = type; });
    }
    // Confirms `amount` with the first wallet picked.
    void confirm(JingDongFViewController& c, const std::string& amount) {
        if (!c.comfirt->isEnabled()) driver().tap("JingDongbtn");
        c.money->setText(amount);
        driver().tap("comfirt");
        settle();
    }
};

TEST_F(QrCollectionTest, TheAmountFieldTakesOnlyAmountsUpTo1000WithTwoDecimals) {
    auto c = collection(JingDongFViewController::kScanType);
    ASSERT_TRUE(c);
    const struct {
        const char* typed;
        const char* shown;
        bool tooLarge;
    } cases[] = {
        {"5", "5", false},           // the digit takes the lone "0"'s place
        {"0", "0", false},           // "00" cannot be typed
        {".", "0.", false},          // a point first gives "0."
        {"..", "0.", false},         // a second point is refused
        {"12.345", "12.34", false},  // a third decimal is refused
        {"0.05", "0.05", false},    {"1000", "1000", false},
        {"1001", "1000", true},  // the whole part past 1000: the field says 1000, and a message
        {"25a", "25", false},    // anything but digits and a point is refused
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.typed);
        driver().endEditing();
        ASSERT_TRUE(driver().type(c->money, ""));  // begin editing: the field shows "0"
        EXPECT_EQ(c->money->text(), "0");
        for (char ch : std::string(k.typed)) driver().type(c->money, std::string(1, ch));
        EXPECT_EQ(c->money->text(), k.shown);
        EXPECT_EQ(alertMessage(), k.tooLarge ? JingDongFViewController::kAmountRange : "");
        closeAlert();
    }
}

TEST_F(QrCollectionTest, EachKindOrdersWithItsIdsAndOnlyAmountsFrom10To1000) {
    auto c = collection(JingDongFViewController::kScanType);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->title(), "扫一扫");
    EXPECT_EQ(c->comfirt->titleForState(platform::ui::ControlStateNormal), "扫码收款");
    // No wallet picked: the button takes no tap.
    EXPECT_FALSE(c->comfirt->isEnabled());
    EXPECT_FALSE(c->weixinbtn->isEnabled());
    mark();
    c->money->setText("100");
    driver().tap("comfirt");
    settle();
    EXPECT_TRUE(since("RequestOrder").empty());
    ASSERT_TRUE(driver().tap("JingDongbtn"));
    EXPECT_TRUE(c->comfirt->isEnabled());
    EXPECT_TRUE(c->JingDongSelect->isSelected());
    EXPECT_FALSE(c->weixinSelect->isSelected());

    for (const char* refused : {"9.99", "1000.01", "0", "abc"}) {
        SCOPED_TRACE(refused);
        confirm(*c, refused);
        EXPECT_EQ(lastToast(), JingDongFViewController::kAmountRange);
        EXPECT_EQ(c->money->text(), "");
    }
    EXPECT_TRUE(since("RequestOrder").empty());

    // Scan path: the order, then scan-to-pay with the order and the collection's scan view.
    confirm(*c, "10");
    auto orders = since("RequestOrder");
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].value("mobileNo"), kMerchant);
    EXPECT_EQ(orders[0].value("merchantId"), "0008000001");
    EXPECT_EQ(orders[0].value("productId"), "0000000000");
    EXPECT_EQ(orders[0].value("orderAmt"), "1000");
    EXPECT_EQ(orders[0].value("orderDesc"), kMerchant);
    EXPECT_EQ(orders[0].value("orderRemark"), "");
    EXPECT_EQ(orders[0].value("commodityIDs"), "");
    EXPECT_EQ(orders[0].value("payTool"), "11");
    auto scan = driver().top<app::QRScanPayViewController>();
    ASSERT_TRUE(scan);
    EXPECT_TRUE(scan->hidesBottomBarWhenPushed());
    ASSERT_TRUE(scan->orderData());
    EXPECT_EQ(scan->orderData()->orderAmt(), "1000");
    EXPECT_EQ(scan->orderData()->merchantId(), "0008000001");
    EXPECT_FALSE(scan->orderData()->orderId().value_or("").empty());
    const auto& style = scan->style();
    EXPECT_EQ(style.centerUpOffset, 60);
    EXPECT_EQ(style.scanSide, 375 - 60);
    EXPECT_EQ(style.cornerLength, 16);
    EXPECT_EQ(style.cornerLineWidth, 2);
    EXPECT_FALSE(style.outlined);
    EXPECT_TRUE(style.gridAnimation);
    EXPECT_EQ(style.outsideColor.a, 0.6);
    auto small = JingDongFViewController::scanStyle({0, 0, 320, 480});
    EXPECT_EQ(small.centerUpOffset, 40);
    EXPECT_EQ(small.scanSide, 320 - 40);

    // Code path, the largest amount.
    nav()->popToRootViewController(false);
    settle();
    mark();
    auto code = collection(JingDongFViewController::kCodeType);
    EXPECT_EQ(code->comfirt->titleForState(platform::ui::ControlStateNormal), "生成付款码");
    confirm(*code, "1000");
    orders = since("RequestOrder");
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].value("merchantId"), "0008000002");
    EXPECT_EQ(orders[0].value("productId"), "0000000000");
    EXPECT_EQ(orders[0].value("orderAmt"), "100000");
    EXPECT_EQ(orders[0].value("payTool"), "12");
    EXPECT_TRUE(driver().top<app::JingDongCodeViewController>());
}

TEST_F(QrCollectionTest, TheChosenCardShowsItsBankAndTailAndAnEmptyListSaysSo) {
    sim_->db().query("UPDATE bank_cards SET account_no = '6222020200111234' WHERE bind_type = '01'", {});
    auto c = collection(JingDongFViewController::kScanType);
    EXPECT_TRUE(c->maskView->isVisible());
    mark();
    ASSERT_TRUE(driver().tap("bankBtn"));
    settle();
    auto chooser = driver().top<app::chooseBankCardListController>();
    ASSERT_TRUE(chooser);
    ASSERT_TRUE(chooser->withdrawalTableView->selectRowByUser({0, 0}));
    settle();
    EXPECT_EQ(driver().topViewController(), c);
    auto lists = since("GetBankCardList2");
    ASSERT_FALSE(lists.empty());
    EXPECT_EQ(lists.back().value("bindType"), "01");
    EXPECT_FALSE(c->maskView->isVisible());
    EXPECT_EQ(c->kindLab->text(), "尾号1234储蓄卡");
    EXPECT_FALSE(c->nameLab->text().empty());
    // A list that no longer has the chosen row shows no card.
    c->index = 5;
    c->responseWithDict(Json{{"respCode", "0000"}, {"data", {{"resultBean", Json::array({{{"accountNo", "1"}}})}}}},
                        app::RequestType::kGetBankCardList2);
    EXPECT_EQ(c->kindLab->text(), "");
    EXPECT_TRUE(c->maskView->isVisible());
    // None bound: said so, with the picture "22".
    c->index = 0;
    c->responseWithDict(Json{{"respCode", "0000"}, {"data", {{"resultBean", Json::array()}}}},
                        app::RequestType::kGetBankCardList2);
    EXPECT_EQ(c->nameLab->text(), JingDongFViewController::kNoCards);
    EXPECT_EQ(c->bankImage->imageName(), "22");
}

TEST_F(QrCollectionTest, ARefusedOrderStaysWithItsTextAndAnOrderInFlightIsNotSentAgain) {
    auto c = collection(JingDongFViewController::kCodeType);
    // Refused: told, and nothing opens (the code screen would have no order to show).
    answer("RequestOrder", "9999", "订单创建失败");
    confirm(*c, "50");
    EXPECT_EQ(lastToast(), "订单创建失败");
    EXPECT_EQ(driver().topViewController(), c);
    // "0000" without the order's id: no order either.
    answer("RequestOrder", "0000", "成功", {{"orderAmt", "5000"}});
    confirm(*c, "50");
    EXPECT_EQ(driver().topViewController(), c);
    EXPECT_FALSE(lastToast().empty());
    sim_->clearFaults();

    // A second confirm while the order is on its way sends nothing, and the code screen shows
    // the amount ordered, whatever the field reads when the order comes.
    mark();
    sim_->setFaults(sim::SimFaults::delayed(std::chrono::seconds(30)));
    c->money->setText("50");
    driver().tap("comfirt");
    driver().runUntil([&] { return c->isOrdering(); });
    c->money->setText("999");
    driver().tap("comfirt");
    ASSERT_TRUE(releaseHeldReply());
    sim_->clearFaults();
    settle();
    EXPECT_EQ(since("RequestOrder").size(), 1u);
    auto code = driver().top<app::JingDongCodeViewController>();
    ASSERT_TRUE(code);
    EXPECT_EQ(code->moneyLab->text(), "50");
    EXPECT_EQ(code->orderData->orderAmt(), "5000");
}

TEST_F(QrCollectionTest, ThePaymentCodeDecodesToThePlatformsCodeAndATapEnlargesIt) {
    auto c = collection(JingDongFViewController::kCodeType);
    mark();
    confirm(*c, "88.8");
    auto code = driver().top<app::JingDongCodeViewController>();
    ASSERT_TRUE(code);
    EXPECT_EQ(code->title(), "扫码收款");
    EXPECT_EQ(code->moneyLab->text(), "88.8");
    auto asks = since("CodeOrderPic");
    ASSERT_EQ(asks.size(), 1u);
    EXPECT_EQ(asks[0].value("walletType"), "1");
    EXPECT_EQ(asks[0].value("merchantId"), "0008000002");
    EXPECT_EQ(asks[0].value("productId"), "0000000000");
    EXPECT_EQ(asks[0].value("orderAmt"), "8880");
    EXPECT_EQ(asks[0].value("orderId"), code->orderData->orderId().value_or("?"));
    EXPECT_EQ(asks[0].value("orderDesc"), "");
    EXPECT_EQ(asks[0].value("orderRemark"), "");
    std::string codePic;
    for (auto& e : sim_->exchanges()) {
        auto at = e.replyBody.find("<codePic>");
        auto end = e.replyBody.find("</codePic>");
        if (e.operation == "CodeOrderPic" && at != std::string::npos && end != std::string::npos)
            codePic = e.replyBody.substr(at + 9, end - at - 9);
    }
    ASSERT_FALSE(codePic.empty());
    ASSERT_TRUE(code->Qcode->image());
    auto decoded = platform::device::readCodes(*code->Qcode->image());
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].text, codePic);
    EXPECT_LE(code->Qcode->image()->width, code->Qcode->bounds().width);

    // A tap lays it over the key window, grown to a 250-point square.
    auto window = platform::ui::Application::shared().keyWindow();
    ASSERT_TRUE(driver().tap("Qcode"));
    auto overlay = window->viewNamed("avatarBrowser");
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->superview(), window);
    // The fade follows the clock: one late step half way shows it half faded in.
    ui_.clock().advance(app::PVAvatarBrowser::kAnimation / 2);
    platform::RunLoop::main().drain();
    EXPECT_NEAR(overlay->alpha(), 0.5, 0.01);
    driver().runFor(app::PVAvatarBrowser::kAnimation + std::chrono::milliseconds(50));
    auto big =
        std::dynamic_pointer_cast<platform::ui::ImageView>(overlay->viewWithTag(app::PVAvatarBrowser::kImageTag));
    ASSERT_TRUE(big);
    EXPECT_EQ(big->image(), code->Qcode->image());
    EXPECT_EQ(big->frame().width, 250);
    EXPECT_EQ(big->frame().x, (375 - 250) / 2.0);
    EXPECT_EQ(overlay->alpha(), 1);
    EXPECT_EQ(app::PVAvatarBrowser::oldframe(), code->Qcode->frameInWindow());
    // A tap anywhere puts it back and closes it.
    ASSERT_TRUE(driver().tap(overlay));
    driver().runFor(app::PVAvatarBrowser::kAnimation + std::chrono::milliseconds(50));
    EXPECT_FALSE(window->viewNamed("avatarBrowser"));

    // A refused code request is told.
    answer("CodeOrderPic", "9999", "二维码生成失败");
    nav()->popViewController(false);
    settle();
    confirm(*c, "20");
    EXPECT_EQ(lastToast(), "二维码生成失败");
    EXPECT_FALSE(driver().top<app::JingDongCodeViewController>()->Qcode->image());
}

// Quick clicks with the window's finger around the enlarged code: one overlay at a time, and none
// of the clicks that come while it fades in or out reaches the code screen beneath. Each sequence
// starts from the code screen alone.
// - A double click on the code (clicks 120 ms apart) opens one overlay.
// - A double click on the open overlay closes it; the second click reopens nothing, also when
//   it comes after the fade (400 ms), on the code.
// - ‹ clicked at once, or 120 ms after the code, leaves the code screen where it is.
TEST_F(QrCollectionTest, QuickClicksOpenOneEnlargedCodeAndCloseItForGood) {
    auto c = collection(JingDongFViewController::kCodeType);
    confirm(*c, "88.8");
    auto code = driver().top<app::JingDongCodeViewController>();
    ASSERT_TRUE(code);
    auto window = platform::ui::Application::shared().keyWindow();
    platform::ui::TouchTracker finger(window);
    auto clickAt = [&](platform::ui::Point p) {
        finger.press(p);
        finger.release(p);
    };
    auto overlays = [&] {
        std::size_t n = 0;
        for (const auto& v : window->subviews()) n += v->name() == "avatarBrowser";
        return n;
    };
    // Takes away whatever a sequence left over the code screen.
    auto codeScreenAlone = [&] {
        for (auto v : std::vector(window->subviews()))
            if (v->name().starts_with("avatarBrowser")) v->removeFromSuperview();
    };
    const platform::ui::Point onCode = code->Qcode->frameInWindow().center();
    const auto gap = std::chrono::milliseconds(120);
    // A fade's end, with its last step drawn.
    const auto fade = app::PVAvatarBrowser::kAnimation + std::chrono::milliseconds(50);

    clickAt(onCode);
    driver().runFor(gap);
    clickAt(onCode);
    driver().runFor(fade);
    EXPECT_EQ(overlays(), 1u);
    auto overlay = window->viewNamed("avatarBrowser");
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->alpha(), 1);
    codeScreenAlone();

    for (auto second : {gap, std::chrono::milliseconds(400)}) {
        SCOPED_TRACE(second.count());
        clickAt(onCode);
        driver().runFor(fade);
        ASSERT_EQ(overlays(), 1u);
        clickAt(onCode);  // on the overlay now
        driver().runFor(second);
        clickAt(onCode);
        driver().runFor(fade);
        EXPECT_EQ(overlays(), 0u);
        EXPECT_EQ(driver().top<app::JingDongCodeViewController>(), code);
        codeScreenAlone();
        // The next click is a deliberate one.
        driver().runFor(platform::ui::doubleClickSettings().interval);
    }

    auto back = driver().find("backButton");
    ASSERT_TRUE(back);
    for (auto after : {std::chrono::milliseconds(0), gap}) {
        SCOPED_TRACE(after.count());
        clickAt(onCode);
        driver().runFor(after);
        clickAt(back->frameInWindow().center());
        driver().runFor(fade);
        EXPECT_EQ(driver().top<app::JingDongCodeViewController>(), code);
        EXPECT_EQ(overlays(), 1u);
        codeScreenAlone();
        if (driver().top<app::JingDongCodeViewController>() != code) return;
    }
}

TEST_F(QrCollectionTest, TheResultShowsYuanAndTheTimeAndGoesBackToTheRoot) {
    const struct {
        const char *money, *date, *time, *amount, *when;
    } cases[] = {
        {"10000", "20160325", "140509", "100.00", "2016-03-25 14:05:09"},
        {"5", "2016", "1405", "0.05", "2016 1405"},  // forms other than 8 and 6 digits shown as they came
        {"", "", "", "0.00", " "},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.when);
        auto result = std::make_shared<app::JingDongResultViewController>();
        result->money = k.money;
        result->transDate = k.date;
        result->transTime = k.time;
        result->transLogNo = "ORDER-1";
        result->stateinfo = "收款成功";
        nav()->pushViewController(result, false);
        settle();
        EXPECT_EQ(result->title(), "收款详情");
        EXPECT_EQ(result->moneyLab->text(), k.amount);
        EXPECT_EQ(result->moneyBiglabel->text(), k.amount);
        EXPECT_EQ(result->timeLab->text(), k.when);
        EXPECT_EQ(result->orderIDLab->text(), "ORDER-1");
        EXPECT_EQ(result->state->text(), "收款成功");
        EXPECT_TRUE(driver().layoutProblems().empty());
        ASSERT_TRUE(driver().tap("comfirt"));
        settle();
        EXPECT_EQ(nav()->viewControllers().size(), 1u);
    }
}

}  // namespace
}  // namespace servicetest
