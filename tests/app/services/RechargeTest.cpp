// The recharge forms and the account transfer against the simulated platform: the amount rules,
// the pay-way sheet and reader-kind chooser, the order each pay way creates and the order the
// checkout receives, refusals, time-outs and lost sessions, and one order per confirm.
#include <gtest/gtest.h>

#include "app/checkout/CheckoutSupport.h"
#include "app/checkout/PayWayViewController.h"
#include "app/services/PaywayView.h"
#include "app/services/RechargeFixedViewControllers.h"
#include "app/services/RechargeViewController.h"
#include "app/services/ServiceOrderSupport.h"
#include "app/shell/LoginViewController.h"
#include "app/shell/getOrderTypeProtocol.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "tests/app/services/ServiceFixture.h"

namespace servicetest {
namespace {

using app::RechargeViewController;
using app::services::AmountCheck;

constexpr const char* kOther = "13900139000";

// Checks rechargeAmount as a plain function with no form. It turns yuan text into fen text or
// gives an error key. For example, "12.3" becomes "1230", and "0.5" becomes "050", which keeps its
// leading zero. Zero, empty, non-numeric and negative text, and amounts of a million or more, all
// share the "请输入充值金额" key. Malformed decimals (three places, a trailing point, no whole part, an
// exponent) get "CorrectPrice" instead.
TEST(AmountRules, RechargeAmountsInFenOrWhatIsWrong) {
    const struct {
        const char* text;
        // In every row exactly one of `fen` and `key` is filled. An accepted amount carries an
        // empty key, and a refused one an empty amount.
        const char* fen;  // empty: refused with `key`
        const char* key;
    } cases[] = {
        {"0.5", "050", ""},
        {"12", "1200", ""},
        {"12.3", "1230", ""},
        {"999999.99", "99999999", ""},
        {"1000000", "", "请输入充值金额"},
        {"0", "", "请输入充值金额"},
        {"0.00", "", "请输入充值金额"},
        {"", "", "请输入充值金额"},
        {"abc", "", "请输入充值金额"},
        {"-5", "", "请输入充值金额"},
        {"12.345", "", "CorrectPrice"},
        {"12.", "", "CorrectPrice"},
        {".5", "", "CorrectPrice"},
        {"1e3", "", "CorrectPrice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Both fields are compared, so the test fails if an accepted amount also carries a key, or
        // a refused one also carries an amount.
        AmountCheck got = app::services::rechargeAmount(c.text);
        EXPECT_EQ(got.orderAmt, c.fen);
        EXPECT_EQ(got.errorKey, c.key);
    }
}

// transferAmount uses its own keys. Badly shaped decimals give "Highest2bit", and a whole part of
// a million or more gives "Highest". Leading zeros, as in "0001234.56", give "InputCorrectAmount".
// For example, "123456.78" is accepted as "12345678" fen.
TEST(AmountRules, TransferAmountsFollowOneLimitOfAMillionYuan) {
    const struct {
        const char* text;
        const char* fen;
        const char* key;
    } cases[] = {
        {"100", "10000", ""},
        {"999999", "99999900", ""},
        {"123456.78", "12345678", ""},
        {"999999.99", "99999999", ""},
        {"12.345", "", "Highest2bit"},
        {"12.", "", "Highest2bit"},
        {".5", "", "Highest2bit"},
        {"1000000", "", "Highest"},
        // A million or more is refused with or without decimals.
        {"1234567.8", "", "Highest"},
        {"1234567.89", "", "Highest"},
        {"0001234.56", "", "InputCorrectAmount"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The same table shape as the recharge rules: fen text on success, otherwise only the key.
        AmountCheck got = app::services::transferAmount(c.text);
        EXPECT_EQ(got.orderAmt, c.fen);
        EXPECT_EQ(got.errorKey, c.key);
    }
}

// Drives the personal recharge form through the UI driver. Each helper waits out the form's or the
// sheet's fixed animation times, so the next tap finds its view where it rests.
class RechargeTest : public ServiceTest {
  protected:
    std::shared_ptr<RechargeViewController> recharge() {
        auto form = open<RechargeViewController>(
            "Main", "RechargeViewController", [](RechargeViewController& f) { f.setIsRechargeViewController(true); });
        // Waits the form's keyboard delay, so the amount field is already first responder when a
        // test starts typing.
        driver().runFor(RechargeViewController::kKeyboardDelay);
        return form;
    }
    // Opens the sheet and picks `tag` (the sheet goes half a second later).
    void choose(int tag) {
        ASSERT_TRUE(driver().tap("paywayBtn"));
        // Lets the slide finish, so the row taps land where the rows rest.
        driver().runFor(app::PaywayView::kSlide);
        ASSERT_TRUE(driver().tap("payway" + std::to_string(tag)));
        // Waits until the chosen sheet is removed, so it cannot cover the next tap.
        driver().runFor(app::PaywayView::kRemoveAfterChoice);
    }
    void confirm(const std::string& amount) {
        fill("finalPrice", amount);
        driver().tap("comfirt");
        // Settles, so every request, reply and push started by the confirm has finished before the
        // caller reads since().
        settle();
    }
    void back() {
        // A leftover alert is closed first; otherwise it would sit over the next screen.
        closeAlert();
        nav()->popViewController(false);
        settle();
    }
};

TEST_F(RechargeTest, ACardOrderReachesTheCheckoutWithTheReaderKindPicked) {
    auto form = recharge();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->title(), "个人充值");
    EXPECT_TRUE(form->finalPrice->isFirstResponder());
    EXPECT_EQ(form->phone->text(), kMerchant);
    // Swipe-back is off while the form is shown.
    EXPECT_FALSE(nav()->interactivePopEnabled());
    // The confirm button waits for the sheet.
    EXPECT_FALSE(form->comfirt->isEnabled());
    ASSERT_TRUE(driver().tap("paywayBtn"));
    // Opening the sheet alone enables the confirm button and names card pay, so card is the
    // preselected way.
    EXPECT_TRUE(form->comfirt->isEnabled());
    EXPECT_EQ(form->paywayBtn->currentTitle(), "刷卡支付");
    auto sheet = driver().find<app::PaywayView>("PaywayView");
    ASSERT_TRUE(sheet);
    driver().runFor(app::PaywayView::kSlide);
    // After the slide, the white panel is 260 points tall, and its bottom sits flush with the
    // sheet's bottom.
    EXPECT_EQ(sheet->whileView->frame().height, 260);
    EXPECT_EQ(sheet->whileView->frame().y + 260, sheet->bounds().height);
    EXPECT_FALSE(sheet->rightImageA->isHidden());
    EXPECT_TRUE(sheet->rightImageB->isHidden());
    // Card: the reader-kind chooser opens at once.
    ASSERT_TRUE(driver().tap("payway1001"));
    // For this row the reader-kind chooser appears before the sheet has gone.
    EXPECT_TRUE(form->payWayViewC->view()->isVisible());
    driver().runFor(app::PaywayView::kRemoveAfterChoice);
    EXPECT_FALSE(driver().find("PaywayView"));
    // This button picks the audio reader kind. It hides the chooser and sets payWay to kAudio.
    ASSERT_TRUE(driver().tap("itavoPlugeButton"));
    EXPECT_FALSE(form->payWayViewC->view()->isVisible());
    EXPECT_EQ(form->payWay, app::PayWayViewController::kAudio);

    // mark() starts the window that since() reads. Only requests sent after it are counted.
    mark();
    fill("phone", kOther);
    confirm("12");
    auto orders = since("RequestOrder");
    ASSERT_EQ(orders.size(), 1u);
    // The requester stays the merchant even though another number is typed. The typed recipient
    // goes out as orderDesc instead.
    EXPECT_EQ(orders[0].value("mobileNo"), kMerchant);
    EXPECT_EQ(orders[0].value("merchantId"), "0002000002");
    EXPECT_EQ(orders[0].value("productId"), "0000000000");
    // "12" yuan goes out as 1200 fen.
    EXPECT_EQ(orders[0].value("orderAmt"), "1200");
    EXPECT_EQ(orders[0].value("orderDesc"), kOther);
    EXPECT_EQ(orders[0].value("orderRemark"), "");
    EXPECT_EQ(orders[0].value("commodityIDs"), "");
    EXPECT_EQ(orders[0].value("payTool"), "01");
    auto pay = checkout();
    ASSERT_TRUE(pay);
    EXPECT_TRUE(driver().huds().empty());
    const auto& order = *pay->orderData();
    EXPECT_FALSE(order.orderId().value_or("").empty());
    EXPECT_EQ(order.orderAmt(), "1200");
    EXPECT_EQ(order.orderAccount(), kOther);
    EXPECT_EQ(order.orderPayType(), 1u);
    EXPECT_EQ(order.merchantId(), "0002000002");
    EXPECT_EQ(order.productId(), "0000000000");
    EXPECT_EQ(order.orderDesc(), kOther);
    EXPECT_FALSE(order.mallOrder());
    // The picked reader kind reaches the checkout as its payWay label.
    EXPECT_EQ(pay->payWay(), std::optional<std::string>("音频"));
    // No delegate is set, because no mall screen is on the stack. Test 1191 shows the opposite
    // case.
    EXPECT_FALSE(pay->delegate());
}

// The sheet's slide follows the clock, not the number of steps the main loop gets to run (a
// window that draws slowly runs few): one late step half way draws it half way up. Its rows
// take taps where they come to rest from the start, so no tap on the settled sheet is lost.
TEST_F(RechargeTest, ThePayWaySheetSlidesInHalfASecondHoweverFewStepsRun) {
    auto form = recharge();
    ASSERT_TRUE(driver().tap("paywayBtn"));
    auto sheet = driver().find<app::PaywayView>("PaywayView");
    ASSERT_TRUE(sheet);
    // `rest` is where the panel settles: the sheet's height minus the panel's height.
    const double rest = sheet->bounds().height - app::PaywayView::kSheetHeight;
    // The model frame is already at rest. Only the presentation frame starts off-screen, at the
    // sheet's bottom, and moves up on the clock.
    EXPECT_EQ(sheet->whileView->frame().y, rest);
    EXPECT_EQ(sheet->whileView->presentationFrame(platform::now()).y, sheet->bounds().height);
    ui_.clock().advance(app::PaywayView::kSlide / 2);
    // A single drain after half the slide time has passed must still land the panel half way. This
    // shows the slide position comes from elapsed time, not from how many steps ran.
    platform::RunLoop::main().drain();
    EXPECT_NEAR(sheet->whileView->presentationFrame(platform::now()).y, rest + app::PaywayView::kSheetHeight / 2, 0.5);
    ui_.clock().advance(app::PaywayView::kSlide / 2);
    platform::RunLoop::main().drain();
    EXPECT_FALSE(sheet->whileView->isMoving(platform::now()));
    // The tap comes right after the slide ends; it would be lost if the rows took taps only after
    // some later step.
    ASSERT_TRUE(driver().tap("payway" + std::to_string(app::PaywayView::kAccountTag)));
    EXPECT_EQ(form->paywayBtn->currentTitle(), "账户支付");

    // Closing slides it down on the clock as well, and removes it once it is out of sight.
    driver().runFor(app::PaywayView::kRemoveAfterChoice);
    ASSERT_TRUE(driver().tap("paywayBtn"));
    sheet = driver().find<app::PaywayView>("PaywayView");
    driver().runFor(app::PaywayView::kSlide);
    ASSERT_TRUE(driver().tap("paywayClose"));
    // The close slide follows the clock too. Half way through it, the sheet is still present and
    // half way down.
    ui_.clock().advance(app::PaywayView::kSlide / 2);
    platform::RunLoop::main().drain();
    EXPECT_NEAR(sheet->whileView->presentationFrame(platform::now()).y, rest + app::PaywayView::kSheetHeight / 2, 0.5);
    EXPECT_TRUE(driver().find("PaywayView"));
    ui_.clock().advance(app::PaywayView::kSlide / 2);
    platform::RunLoop::main().drain();
    // The sheet is removed only once the close slide has fully run.
    EXPECT_FALSE(driver().find("PaywayView"));
}

// The form keeps one bar colour, whatever the checkout did to the tab's bar before.
TEST_F(RechargeTest, TheFormKeepsItsBarColourAfterTheCheckout) {
    recharge();
    const auto& bar = nav()->navigationBar();
    const auto own = bar->barTintColor();
    choose(app::PaywayView::kAccountTag);
    fill("phone", kOther);
    confirm("12");
    ASSERT_TRUE(checkout());
    // The checkout sets its own bar colour. The assertions after it check that the form restores
    // its colour on return.
    EXPECT_NE(bar->barTintColor(), own);  // the checkout's own
    nav()->popViewController(false);
    EXPECT_EQ(bar->barTintColor(), own);
    // A second confirm from the same form, after popping, reaches the checkout again. The form
    // kept its way, number and amount.
    driver().tap("comfirt");
    settle();
    ASSERT_TRUE(checkout());
    nav()->popToRootViewController(false);
    settle();
    // A new form opened after going back to the root also shows its own colour.
    recharge();
    EXPECT_EQ(bar->barTintColor(), own);
}

TEST_F(RechargeTest, EachPayWayOrdersWithItsIdsAndRecipient) {
    auto form = recharge();
    // The sheet always reopens with card marked; closing it keeps the way chosen before.
    choose(app::PaywayView::kAccountTag);
    EXPECT_EQ(form->paywayBtn->currentTitle(), "账户支付");
    // With account pay the reader-kind chooser stays hidden.
    EXPECT_TRUE(form->choosePayWayView->isHidden());
    ASSERT_TRUE(driver().tap("paywayBtn"));
    driver().runFor(app::PaywayView::kSlide);
    auto sheet = driver().find<app::PaywayView>("PaywayView");
    // Reopening the sheet marks the card row (rightImageA), whatever way was chosen before.
    EXPECT_FALSE(sheet->rightImageA->isHidden());
    EXPECT_TRUE(sheet->rightImageB->isHidden());
    ASSERT_TRUE(driver().tap("paywayClose"));
    driver().runFor(app::PaywayView::kSlide);
    EXPECT_FALSE(driver().find("PaywayView"));
    // After closing without a choice, the button's title reads card pay while payTool stays "02".
    // The account order below goes out with "02".
    EXPECT_EQ(form->paywayBtn->currentTitle(), "刷卡支付");
    EXPECT_EQ(form->payTool, "02");

    // Account: a mobile number other than one's own, checked before anything is sent.
    mark();
    const struct {
        const char* number;
        std::string message;
    } refused[] = {{"", L("InputNumber")},
                   {"12345", L("MobilePhoneNumberIsWrong")},
                   {kMerchant, RechargeViewController::kOwnNumberRefused}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.number);
        fill("phone", r.number);
        confirm("12");
        EXPECT_EQ(alertMessage(), r.message);
        closeAlert();
    }
    // None of the refused numbers sent a request; all three checks ran before any order.
    EXPECT_TRUE(since("RequestOrder").empty());
    fill("phone", kOther);
    confirm("0.5");
    auto orders = since("RequestOrder");
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].value("merchantId"), "0002000002");
    EXPECT_EQ(orders[0].value("productId"), "0000000004");
    EXPECT_EQ(orders[0].value("payTool"), "02");
    // The account way has its own product id, and 0.5 yuan goes out as "050".
    EXPECT_EQ(orders[0].value("orderAmt"), "050");
    EXPECT_EQ(orders[0].value("orderDesc"), kOther);
    ASSERT_TRUE(checkout());
    EXPECT_EQ(checkout()->orderData()->orderPayType(), 2u);
    EXPECT_EQ(checkout()->orderData()->orderAccount(), kOther);
    // An account order carries no reader kind.
    EXPECT_FALSE(checkout()->payWay());
    back();

    // Quick pay: always the merchant's own number.
    mark();
    choose(app::PaywayView::kQuickPayTag);
    fill("phone", kOther);
    confirm("12");
    orders = since("RequestOrder");
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].value("merchantId"), "0004000001");
    EXPECT_EQ(orders[0].value("productId"), "0000000001");
    EXPECT_EQ(orders[0].value("payTool"), "03");
    // Quick pay orders for the merchant's number even though kOther was typed.
    EXPECT_EQ(orders[0].value("orderDesc"), kMerchant);
    back();

    // Card in the recharge variant needs a number.
    choose(app::PaywayView::kCardTag);
    // Choosing card raises an alert and the reader-kind chooser. The chooser is hidden by hand so
    // the form can be reached.
    closeAlert();
    form->payWayViewC->view()->setHidden(true);
    mark();
    fill("phone", "");
    confirm("12");
    // In the recharge variant, card pay with an empty number is refused before any request is
    // sent.
    EXPECT_EQ(alertMessage(), L("InputNumber"));
    EXPECT_TRUE(since("RequestOrder").empty());
    closeAlert();
    // The form tells what is wrong with an amount.
    fill("phone", kOther);
    confirm("12.345");
    // Amount errors arrive as toasts, while number errors arrive as alerts.
    EXPECT_EQ(lastToast(), L("CorrectPrice"));
    confirm("0");
    EXPECT_EQ(lastToast(), L("请输入充值金额"));
    EXPECT_TRUE(since("RequestOrder").empty());
}

// On every road of the recharge and transfer forms the checkout's 收款账户 line shows the
// account the money goes to, the one the order names, so a mistyped recipient shows before the
// code and password are asked for.
TEST_F(RechargeTest, TheCheckoutShowsTheAccountPaidAsThePayee) {
    // The configured fixed account's number. Every fixed-account road must name it as the payee.
    const std::string fixed = app::RechargeFixedViewController::fixedAccount().mobileNo;
    auto personal = [&](int payway) {
        recharge();
        choose(payway);
        // The card road also needs a reader kind, or no order goes out.
        if (payway == app::PaywayView::kCardTag) {
            closeAlert();
            ASSERT_TRUE(driver().tap("itavoPlugeButton"));
        }
        fill("phone", kOther);
        confirm("12");
    };
    auto fixedRecharge = [&](int tag) {
        auto form = open<app::RechargeFixedViewController>("Main", "RechargeFixedViewController");
        ASSERT_TRUE(form);
        ui::Button sender;
        sender.setTag(tag);
        // typeAction is called with a tagged button instead of a tap, to pick the way by tag. Tag
        // 0 picks quick pay.
        form->typeAction(sender);
        fill("finalPrice", "8");
        driver().tap("comfirt");
        settle();
    };
    const struct {
        const char* road;
        std::function<void()> order;
        std::string payee;
    } roads[] = {
        {"personal, account", [&] { personal(app::PaywayView::kAccountTag); }, kOther},
        {"personal, card", [&] { personal(app::PaywayView::kCardTag); }, kOther},
        {"personal, quick pay", [&] { personal(app::PaywayView::kQuickPayTag); }, kMerchant},
        {"fixed account, card", [&] { fixedRecharge(app::ServiceOrderForm::kCardTypeTag); }, fixed},
        {"fixed account, account", [&] { fixedRecharge(app::ServiceOrderForm::kAccountTypeTag); }, fixed},
        {"fixed account, quick pay", [&] { fixedRecharge(0); }, fixed},
        {"account transfer",
         [&] {
             ASSERT_TRUE(open<app::TransferAccountViewController>("Main", "TransferAccountViewController"));
             fill("phone", kOther);
             fill("finalPrice", "50");
             driver().tap("comfirt");
             settle();
         },
         kOther},
    };
    // Each road starts from the root with a fresh mark. It must send exactly one order, whose
    // orderDesc equals the payee shown on the checkout's orderAccount line.
    for (const auto& r : roads) {
        SCOPED_TRACE(r.road);
        mark();
        r.order();
        auto orders = since("RequestOrder");
        ASSERT_EQ(orders.size(), 1u);
        EXPECT_EQ(orders[0].value("orderDesc"), r.payee);
        ASSERT_TRUE(checkout());
        EXPECT_TRUE(driver().findByTitle("收款账户"));
        EXPECT_EQ(driver().text("orderAccount"), r.payee);
        closeAlert();
        // Going back to the root between roads makes each road open its own new form.
        nav()->popToRootViewController(false);
        settle();
    }
}

TEST_F(RechargeTest, BuyTypesChooseTheIdsByPayTool) {
    auto form = recharge();
    const struct {
        // Tags 11 and 22, and index 0 and 1, give the first two id pairs. Tag 99 pairs with index
        // 2.
        int tag;    // radioAction
        int index;  // getBuyType
        const char *cardIds, *quickIds;
    } cases[] = {
        {11, 0, "0002000002/0000000000", "0004000001/0000000001"},
        {22, 1, "0005000001/0000000000", "0004000001/0000000002"},
        {99, 2, "0002000002/0000000002", "0004000001/0000000003"},
    };
    auto segments = ui::SegmentedControl::create({"一", "二", "三"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        ui::Button sender;
        sender.setTag(c.tag);
        for (bool quick : {false, true}) {
            // The pay row decides which id pair applies. It is set again before getBuyType, so
            // both calls start from the same row.
            form->setPayRow(quick ? app::ServiceOrderForm::kQuickPayRow : app::ServiceOrderForm::kCardRow);
            form->radioAction(sender);
            EXPECT_EQ(form->merchantId + "/" + form->productId, quick ? c.quickIds : c.cardIds);
            form->setPayRow(quick ? app::ServiceOrderForm::kQuickPayRow : app::ServiceOrderForm::kCardRow);
            segments->setSelectedSegmentIndex(c.index);
            form->getBuyType(*segments);
            EXPECT_EQ(form->merchantId + "/" + form->productId, quick ? c.quickIds : c.cardIds);
            // payTool follows the pay row alone: "03" for quick pay, "01" for card.
            EXPECT_EQ(form->payTool, quick ? "03" : "01");
        }
    }
    // typeAction: 44 card, 66 account, anything else quick pay; the number row goes.
    const struct {
        int tag;
        unsigned payType;
        const char* isAccount;
    } types[] = {{44, 1, "0"}, {66, 2, "1"}, {7, 3, "0"}};
    for (const auto& t : types) {
        ui::Button sender;
        sender.setTag(t.tag);
        form->typeAction(sender);
        EXPECT_EQ(form->payType, t.payType);
        EXPECT_EQ(form->isAccount, t.isAccount);
        EXPECT_TRUE(form->phoneView->isHidden());
    }
}

TEST_F(RechargeTest, RefusalsTimeOutsAndLostSessionsOrderNothingTwice) {
    auto form = recharge();
    choose(app::PaywayView::kQuickPayTag);
    // A second confirm while the order is on its way sends nothing.
    mark();
    // Every reply is held for 30 s, so the first order is still in flight when the second confirm
    // comes.
    sim_->setFaults(sim::SimFaults::delayed(std::chrono::seconds(30)));
    fill("finalPrice", "12");
    driver().tap("comfirt");
    // Waits until the form is ordering, so pushToOrder below really runs during the request.
    driver().runUntil([&] { return form->isOrdering(); });
    EXPECT_FALSE(driver().huds().empty());
    form->pushToOrder(*form->comfirt);  // the HUD covers the button: the action itself
    ASSERT_TRUE(releaseHeldReply());
    sim_->clearFaults();
    settle();
    // Only one order went out for the two confirms.
    EXPECT_EQ(since("RequestOrder").size(), 1u);
    ASSERT_TRUE(checkout());
    nav()->popViewController(false);
    settle();

    // No reply within 60 s: the HUD goes and the time-out is told.
    sim::SimFaults late = sim::SimFaults::delayed(std::chrono::seconds(120));
    // Only the order's reply is late, so other operations still answer.
    late.onlyFor = "RequestOrder";
    sim_->setFaults(late);
    driver().tap("comfirt");
    // Moving the clock 60 s forward triggers the form's time-out, long before the 120 s delay
    // would release the reply.
    ui_.clock().advance(std::chrono::seconds(60));
    ASSERT_TRUE(driver().runUntil([&] { return lastToast() == "请求超时,请稍后重试"; }));
    EXPECT_TRUE(driver().huds().empty());
    sim_->releaseHeld();
    sim_->clearFaults();
    settle();
    // The late reply, released after the time-out, does not push a checkout.
    EXPECT_EQ(driver().topViewController(), form);

    const struct {
        const char* what;
        std::function<void()> fault;
        std::string told;
    } failures[] = {
        {"refused", [&] { answer("RequestOrder", "1001", "交易失败"); }, "交易失败"},
        {"lost connection", [&] { sim_->setFaults(sim::SimFaults::dropped()); }, "网络连接失败,请稍后重试"},
        {"no order id",
         [&] {
             answer("RequestOrder", "0000", "成功", {{"orderAmt", "1200"}});
         },
         ::app::kUnreadableReply},
        {"amount not fen",
         [&] {
             // orderAmt "12.00" is not in fen, so this reply is unreadable too.
             answer("RequestOrder", "0000", "成功", {{"orderId", "O1"}, {"orderAmt", "12.00"}});
         },
         ::app::kUnreadableReply},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.what);
        f.fault();
        driver().tap("comfirt");
        settle();
        sim_->clearFaults();
        EXPECT_TRUE(driver().huds().empty());
        EXPECT_EQ(lastToast(), f.told);
        EXPECT_EQ(driver().topViewController(), form);
        // Every failure ends the ordering state, so the next case's confirm is sent again.
        EXPECT_FALSE(form->isOrdering());
    }

    // A session the platform no longer knows: back to sign-in, no checkout.
    answer("RequestOrder", "0002", "登录已失效");
    driver().tap("comfirt");
    settle();
    sim_->clearFaults();
    EXPECT_TRUE(login());
    EXPECT_FALSE(checkout());
}

// The mall as the stack holds it: a screen of that name that hears of paid orders.
struct MallStandIn : platform::ui::ViewController, app::getOrderTypeProtocol {
    std::string className() const override { return "MallViewController"; }
    // Left empty: the test checks only which screen becomes the delegate.
    void getOrderType(bool) override {}
};

TEST_F(RechargeTest, TheMallOnTheStackHearsOfTheOrder) {
    auto mall = std::make_shared<MallStandIn>();
    nav()->pushViewController(mall, false);
    auto form = recharge();
    choose(app::PaywayView::kQuickPayTag);
    confirm("12");
    ASSERT_TRUE(checkout());
    // The mall under the form on the stack becomes the checkout's delegate.
    EXPECT_EQ(checkout()->delegate(), mall);
}

class AccountOrderTest : public ServiceTest {};

TEST_F(AccountOrderTest, TheAccountTransferNeedsAMobileNumberAndIsAMallOrder) {
    auto form = open<app::TransferAccountViewController>("Main", "TransferAccountViewController");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->title(), L("TransferAccount"));
    // The transfer starts with the account pay tool, with no sheet to choose from.
    EXPECT_EQ(form->payTool, "02");
    mark();
    const struct {
        const char* number;
        std::string message;
    } refused[] = {
        {"", L("InputNumber")}, {"1390013900", L("MobilePhoneNumberIsWrong")}, {"abc", L("MobilePhoneNumberIsWrong")}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.number);
        fill("phone", r.number);
        fill("finalPrice", "50");
        driver().tap("comfirt");
        settle();
        EXPECT_EQ(alertMessage(), r.message);
        closeAlert();
    }
    EXPECT_TRUE(since("RequestOrder").empty());
    // The merchant's own number is a mobile number like any other.
    for (const char* to : {kOther, kMerchant}) {
        SCOPED_TRACE(to);
        mark();
        fill("phone", to);
        fill("finalPrice", "50");
        driver().tap("comfirt");
        settle();
        auto orders = since("RequestOrder");
        ASSERT_EQ(orders.size(), 1u);
        EXPECT_EQ(orders[0].value("merchantId"), "0002000002");
        EXPECT_EQ(orders[0].value("productId"), "0000000004");
        EXPECT_EQ(orders[0].value("orderAmt"), "5000");
        EXPECT_EQ(orders[0].value("orderDesc"), to);
        EXPECT_EQ(orders[0].value("orderRemark"), "");
        // commodityIDs "29533" and mallOrder set the transfer apart from the personal recharge,
        // whose orders carry an empty list and no mall flag.
        EXPECT_EQ(orders[0].value("commodityIDs"), "29533");
        EXPECT_EQ(orders[0].value("payTool"), "02");
        auto pay = checkout();
        ASSERT_TRUE(pay);
        EXPECT_TRUE(pay->orderData()->mallOrder());
        // The checkout names the account paid as the payee.
        EXPECT_EQ(pay->orderData()->orderAccount(), to);
        EXPECT_EQ(driver().text("orderAccount"), to);
        EXPECT_EQ(pay->orderData()->orderPayType(), 2u);
        EXPECT_FALSE(pay->payWay());
        // Popping back leaves the same form, so the next number is typed into it.
        nav()->popViewController(false);
        settle();
    }
}

TEST_F(AccountOrderTest, TheFixedAccountRechargeAlwaysPaysTheConfiguredAccount) {
    auto form = open<app::RechargeFixedViewController>("Main", "RechargeFixedViewController");
    ASSERT_TRUE(form);
    auto fixed = app::RechargeFixedViewController::fixedAccount();
    // The title is the configured brand followed by "充值".
    EXPECT_EQ(form->title(), fixed.brand + "充值");
    EXPECT_TRUE(form->radioBottomView->isHidden());
    const struct {
        int tag;
        const char *merchantId, *productId, *payTool;
    } ways[] = {{44, "0002000002", "0000000000", "01"},
                {66, "0002000002", "0000000004", "02"},
                {0, "0004000001", "0000000001", "03"}};
    for (const auto& w : ways) {
        SCOPED_TRACE(w.tag);
        ui::Button sender;
        sender.setTag(w.tag);
        form->typeAction(sender);
        mark();
        fill("phone", kOther);
        fill("finalPrice", "8");
        driver().tap("comfirt");
        settle();
        auto orders = since("RequestOrder");
        ASSERT_EQ(orders.size(), 1u);
        EXPECT_EQ(orders[0].value("merchantId"), w.merchantId);
        EXPECT_EQ(orders[0].value("productId"), w.productId);
        EXPECT_EQ(orders[0].value("payTool"), w.payTool);
        // The typed kOther is ignored: every way orders for the fixed account's number.
        EXPECT_EQ(orders[0].value("orderDesc"), fixed.mobileNo);
        EXPECT_EQ(orders[0].value("commodityIDs"), "29533");
        ASSERT_TRUE(checkout());
        EXPECT_TRUE(checkout()->orderData()->mallOrder());
        nav()->popViewController(false);
        settle();
    }
}

}  // namespace
}  // namespace servicetest
