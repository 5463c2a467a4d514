/*
 * Walks three more ways to pay through the app's screens on a clock of its own: from the account
 * balance, by quick pay with the bound card and then with a newly entered credit card, and by
 * scanning a payment code with the camera and then the photo library. Each way asks the platform
 * for an order, pushes the paying screen onto the selected tab's navigation, and drives it with
 * the UI driver. Success is judged from the simulated platform's orders table and the navigation
 * stack returning to its root. Between actions, settle waits for open HTTP exchanges and ready
 * main-loop work, so each check sees the handled replies.
 */
#include "PayDemo.h"

#include <memory>

#include "DemoWalk.h"
#include "app/checkout/MyBankListViewController.h"
#include "app/checkout/OrderViewController.h"
#include "app/checkout/QRScanPayViewController.h"
#include "app/checkout/QuickPayOrderViewController.h"
#include "app/data/OrderData.h"
#include "app/shell/Placeholders.h"
#include "platform/core/RunLoop.h"
#include "platform/device/Camera.h"
#include "platform/device/PhotoLibrary.h"
#include "platform/device/QrCodeImage.h"
#include "platform/image/Png.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/testing/UiDriver.h"
#include "sim/platform/PlatformData.h"

namespace mpos {

namespace {

namespace ui = platform::ui;
using Driver = ui::testing::UiDriver;

// Until the exchanges are done and the main loop has nothing ready to run (the replies handled).
void settle(Driver& d) {
    // Both conditions are needed: with no exchange in flight a reply may still wait on the main
    // loop for its handler to run.
    d.runUntil([] { return platform::HttpClient::inFlight() == 0 && !platform::RunLoop::main().hasReadyWork(); });
}

// Looked up on each call, so every road works on the navigation of whichever tab is currently
// selected.
std::shared_ptr<ui::NavigationController> tabNav() { return selectedTabNavigation(); }

// An order as the service screens create it (pay type 2: account balance; 3: quick pay; the
// pay tool "11": collected by scanning the payer's code).
std::shared_ptr<app::OrderData> newOrder(Driver& d, const std::string& fen, unsigned payType, const std::string& desc,
                                         const char* payTool = nullptr) {
    // The order is read only after settle, once the platform's reply to the request has been
    // handled.
    auto asked = requestOrder(fen, payType, desc, payTool);
    settle(d);
    return asked->order();
}

bool orderPaid(SimulatedWorld& world, const std::string& orderId) {
    // The order id is bound to ?1; no row, or no result from the query, counts as not paid.
    auto rows = world.platform().db().query("SELECT 1 FROM orders WHERE order_id = ?1 AND status = 'paid'", {orderId});
    return rows && !rows->empty();
}

void accountPay(DemoWalk& w, Driver& d, SimulatedWorld& world) {
    // 3000 fen, with pay type 2, the account balance.
    auto order = newOrder(d, "3000", 2, "话费充值");
    auto checkout =
        std::dynamic_pointer_cast<app::OrderViewController>(ui::Storyboard::instantiate("Main", "OrderViewController"));
    checkout->setOrderData(order);
    tabNav()->pushViewController(checkout, false);
    settle(d);
    d.tap("getCodeBtn");
    settle(d);
    // Three seconds pass on the demo's own clock before the SMS code is typed.
    d.runFor(std::chrono::seconds(3));
    d.type("codeTextField", sim::kSmsCode);
    d.endEditing();
    d.tap("comfirt");
    settle(d);
    auto prompt = d.alert();
    // Without the password prompt the rest of the road cannot run, so it stops here.
    if (!w.step("the trading password is asked for", prompt && !prompt->textFields().empty())) return;
    d.type(prompt->textFields().front(), sim::SeedMerchant::kPassword);
    w.shot("01-account-payment.png");
    prompt->tapAction("确定");
    settle(d);
    w.shot("02-account-paid.png");
    // The checkout's pause after payment must pass before the stack is back at its root.
    d.runFor(app::OrderViewController::kPaidPause);
    w.step("paid from the account balance, back at the root",
           orderPaid(world, *order->orderId()) && tabNav()->viewControllers().size() == 1);
}

void quickPay(DemoWalk& w, Driver& d, SimulatedWorld& world) {
    // The bound card, from the checkout; the platform asks for an SMS code for it too.
    world.platform().setQuickPaySmsForBoundCards(true);
    auto order = newOrder(d, "2500", 3, "话费充值");
    auto checkout =
        std::dynamic_pointer_cast<app::OrderViewController>(ui::Storyboard::instantiate("Main", "OrderViewController"));
    checkout->setOrderData(order);
    tabNav()->pushViewController(checkout, false);
    settle(d);
    d.tap("comfirt");
    settle(d);
    // The list must hold the same order object the checkout had, not a copy.
    auto list = d.top<app::MyBankListViewController>();
    if (!w.step("the checkout hands its order to the bound-card list", list && list->orderData() == order)) {
        world.platform().setQuickPaySmsForBoundCards(false);
        return;
    }
    w.shot("05-quick-pay-bound-cards.png");
    // The first row of the first section, the bound card.
    list->bankTableView->selectRowByUser({0, 0});
    settle(d);
    w.shot("06-quick-pay-order-bound-card.png");
    d.tap("comfirt");
    settle(d);
    // The SMS code is typed only when the prompt has a text field; the road goes on to its pause
    // and final check either way.
    if (auto prompt = d.alert();
        w.step("the platform asks for the SMS code of the bound card", prompt && !prompt->textFields().empty())) {
        d.type(prompt->textFields().front(), sim::kSmsCode);
        prompt->tapAction("确定");
        settle(d);
    }
    w.shot("07-quick-pay-paid.png");
    d.runFor(app::QuickPayOrderViewController::kGoBackDelay);
    world.platform().setQuickPaySmsForBoundCards(false);
    w.step("quick pay from the checkout with the bound card: paid, back at the root",
           orderPaid(world, *order->orderId()) && tabNav()->viewControllers().size() == 1);

    // A card entered in the forms: a credit card, so its validity date and CVV2 too.
    auto second = newOrder(d, "8800", 3, "商城订单");
    // The second order goes straight to the bound-card list from the QuickPay storyboard, without
    // the checkout.
    list = std::dynamic_pointer_cast<app::MyBankListViewController>(
        ui::Storyboard::instantiate("QuickPay", "MyBankListViewController"));
    list->setOrderData(second);
    list->setHidesBottomBarWhenPushed(true);
    tabNav()->pushViewController(list, false);
    settle(d);
    d.tap("addBankCardButton");
    // The ID number is typed ending in a lower-case x, which the check further down expects
    // upper-case.
    fillForm(d, {{"cardNum", "4111111111111111"},
                 {"name", "李四"},
                 {"icCard", "11010119900307123x"},
                 {"phone", "13912345678"}});
    w.shot("08-quick-pay-card-form.png");
    d.tap("nextBtn");
    settle(d);
    fillForm(d, {{"validDate", "0829"}, {"cvv2", "987"}});
    w.shot("09-quick-pay-card-details.png");
    d.tap("comfirt");
    settle(d);
    w.step("the ID number went on with an upper-case X",
           d.top<app::QuickPayOrderViewController>() &&
               d.top<app::QuickPayOrderViewController>()->bankCardItem()->icCard() == "11010119900307123X");
    d.tap("comfirt");
    settle(d);
    auto prompt = d.alert();
    if (w.step("the platform asks for the SMS code", prompt && !prompt->textFields().empty())) {
        d.type(prompt->textFields().front(), sim::kSmsCode);
        w.shot("10-quick-pay-sms-code.png");
        prompt->tapAction("确定");
        settle(d);
    }
    d.runFor(app::QuickPayOrderViewController::kGoBackDelay);
    w.step("quick pay with the entered card: paid, back at the root",
           orderPaid(world, *second->orderId()) && tabNav()->viewControllers().size() == 1);
}

void scanToPay(DemoWalk& w, Driver& d, SimulatedWorld& world) {
    // Pay type 1 with the pay tool "11", collected by scanning.
    auto order = newOrder(d, "1999", 1, "扫码收款", "11");
    // The payer's payment code, held up to the camera.
    auto path = writeDocument("payment-code.png",
                              platform::image::encodePNG(platform::device::qrCodeImage("283456789012345678", 8)));

    auto scan = std::make_shared<app::QRScanPayViewController>();
    scan->setOrderData(order);
    scan->setHidesBottomBarWhenPushed(true);
    tabNav()->pushViewController(scan, false);
    settle(d);
    w.shot("11-scan-to-pay.png");
    platform::device::Camera::feedImageFiles({path.string()});
    // The result is read only after the scanner has stopped scanning.
    d.runUntil([&] { return !scan->isScanning(); });
    settle(d);
    auto result = d.top<app::JingDongResultViewController>();
    // The result screen's text and the orders table must both show the order paid.
    w.step("the code read by the camera collects the order once",
           result && result->stateinfo == "收款成功" && orderPaid(world, *order->orderId()));
    w.shot("12-scan-to-pay-result.png");
    tabNav()->popViewController(false);
    settle(d);
    // The same code from the photo library: the order is paid already.
    platform::device::PhotoLibrary::setPickedImageFile(path.string());
    d.tap("btnPhoto");
    settle(d);
    result = d.top<app::JingDongResultViewController>();
    w.step("the same code again is refused and shown", result && result->stateinfo == "订单已支付");
    w.shot("13-scan-to-pay-paid-already.png");
    tabNav()->popToRootViewController(false);
    settle(d);
}

}  // namespace

int runPayDemo(std::ostream& out, const std::string& outDir, SimulatedWorld& world) {
    // This part runs on a clock of its own, so countdowns and pauses take no real time.
    DemoApp demo(outDir, DemoClock::own);
    platform::device::Camera::reset();
    platform::device::PhotoLibrary::reset();
    demo.atEnd([] {
        platform::device::Camera::reset();
        platform::device::PhotoLibrary::reset();
    });
    auto& d = demo.driver();
    // settleFirst is off because every step here calls settle itself.
    DemoWalk w(out, outDir, d, {.screen = "pay screen", .settleFirst = false});

    enterSeedMerchant(d);
    settle(d);
    // Signed in means two presented controllers and a selected tab's navigation; only then do the
    // three roads run, in this order.
    if (w.step("signed in", d.presentedChain().size() == 2 && tabNav())) {
        accountPay(w, d, world);
        quickPay(w, d, world);
        scanToPay(w, d, world);
    }
    // Fails if any step failed or any picture was not written.
    return w.ok() ? 0 : 1;
}

}  // namespace mpos
