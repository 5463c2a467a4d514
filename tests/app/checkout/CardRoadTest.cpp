// The card road after the read, with a scripted reader against the simulated platform: the
// Itavo Bluetooth road to the receipt with every field the platform sees, the PIN entries, a
// second card without the first card's PIN, the verification form, the signature pad, a mall
// order without printer, and what each step does when the platform refuses, times out, cannot
// be reached or ends the session; nothing is paid twice, and nothing secret reaches the log.
#include <gtest/gtest.h>

#include "app/gateway/Utils.h"
#include "platform/core/FollowedClock.h"
#include "platform/image/Png.h"
#include "platform/log/Capture.h"
#include "platform/store/UserDefaults.h"
#include "platform/text/Hex.h"
#include "platform/ui/Application.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/SideMenuController.h"
#include "platform/ui/Toast.h"
#include "readers/ItavoAudioVpos.h"
#include "tests/app/checkout/AudioJackRig.h"
#include "tests/app/checkout/CheckoutFixture.h"

namespace checkouttest {
namespace {

using platform::store::UserDefaults;
using namespace std::chrono_literals;

TEST_F(CheckoutTest, ItavoBluetoothRoadPaysTheOrderAndShowsTheReceipt) {
    auto& d = driver();
    platform::log::Capture log;
    auto& center = platform::events::NotificationCenter::defaultCenter();
    int closeBluetooth = 0;
    auto token = center.addObserver("closeBluetooth", [&](const platform::events::Notification& n) {
        EXPECT_TRUE(n.userInfo.is_null());
        ++closeBluetooth;
    });
    UserDefaults::standard().setObject(std::string("KT00000001"), app::AccountKeys::kSerialNumber);
    long long before = balance();
    auto vc = open(newOrder("1234"), "itavo蓝牙");
    ASSERT_TRUE(d.tap("comfirt"));
    auto hub = platform::ui::ProgressHUD::HUDForView(vc->view());
    ASSERT_TRUE(hub);
    // The link opens (on the reader's thread): one read on the Bluetooth adapter.
    ASSERT_TRUE(waitFor([&] { return adapter() && adapter()->kind == 2 && !adapter()->starts.empty(); }));
    EXPECT_TRUE(d.isShown("swiperingView"));
    d.runFor(1900ms);
    EXPECT_TRUE(hub->isShown());
    d.runFor(200ms);
    EXPECT_FALSE(hub->isShown());

    report(card(kVerifiedCard));
    EXPECT_EQ(closeBluetooth, 1);
    auto check = requests("GetBankCardInfoValidState");
    ASSERT_EQ(check.size(), 1u);
    EXPECT_EQ(check[0].value("cardNo"), kVerifiedCard);
    auto prompt = pinPrompt();
    ASSERT_TRUE(prompt);
    EXPECT_FALSE(d.isShown("swiperingView"));
    ASSERT_EQ(prompt->textFields().size(), 1u);
    EXPECT_EQ(prompt->textFields()[0]->placeholder(), "密码");
    EXPECT_TRUE(prompt->textFields()[0]->isSecureTextEntry());
    EXPECT_EQ(prompt->textFields()[0]->keyboardType(), platform::ui::KeyboardType::NumberPad);
    enterPin(kPin);

    // The pad: over the whole window, turned, with the amount; the tab bar got the order.
    auto p = pad(vc);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->view()->superview(), tab()->view());
    EXPECT_TRUE(p->view()->isQuarterTurned());
    EXPECT_EQ(p->view()->frame(), tab()->view()->bounds());
    EXPECT_EQ(d.text("moneyLbl"), "支付金额：12.34元");
    EXPECT_EQ(tab()->orderData(), vc->orderData());
    EXPECT_TRUE(d.layoutProblems().empty()) << d.layoutProblems().front();
    sign(vc);

    // The upload: the PNG as upper-case hex, its MD5, the position to four places.
    auto upload = requests("UserSignatureUpload");
    ASSERT_EQ(upload.size(), 1u);
    auto receipt = d.top<app::OrderReceiptViewController>();
    ASSERT_TRUE(receipt);
    auto png = platform::image::encodePNG(*receipt->signImg(), platform::image::PngContent::drawing);
    EXPECT_EQ(upload[0].value("signPicAscii"), platform::text::toHex(platform::ByteView(png)));
    EXPECT_EQ(upload[0].value("picSign"), app::Utils::md5WithData(png));
    EXPECT_EQ(upload[0].value("longitude"), "116.4074");
    EXPECT_EQ(upload[0].value("latitude"), "39.9042");
    EXPECT_EQ(upload[0].value("mobile"), shelltest::kMerchant);
    EXPECT_EQ(upload[0].value("merchantId"), "0001000001");
    EXPECT_EQ(upload[0].value("orderId"), vc->orderData()->orderId());

    // The payment: the record's fields, the typed PIN in its block for the order.
    auto pay = requests("MezraCardPay");
    ASSERT_EQ(pay.size(), 1u);
    auto record = card(kVerifiedCard);
    EXPECT_EQ(pay[0].value("cardInfo"), record->cardInfo);
    EXPECT_EQ(pay[0].value("ICCardInfo"), record->data55);
    EXPECT_EQ(pay[0].value("ICCardSerial"), record->sequensNo);
    EXPECT_EQ(pay[0].value("ICCardValidDate"), record->expiryDate);
    EXPECT_EQ(pay[0].value("encodeType"), "bankpassword");
    EXPECT_EQ(pay[0].value("orderAmt"), "1234");
    EXPECT_EQ(pay[0].value("payType"), "01");
    EXPECT_EQ(pay[0].value("productId"), "0000000000");
    EXPECT_EQ(pinOf(pay[0]), kPin);
    EXPECT_EQ(balance(), before + 1234);
    EXPECT_TRUE(d.huds().empty());

    // The receipt, with the checkout beneath it.
    EXPECT_EQ(receipt->order(), vc->orderData());
    EXPECT_EQ(receipt->printInfo(), vc->printInfo());
    EXPECT_NE(vc->printInfo().find("交易类型 消费"), std::string::npos);
    auto stack = d.navigationStack();
    ASSERT_GE(stack.size(), 2u);
    EXPECT_EQ(stack[stack.size() - 2], vc);

    for (const auto& line : log.lines()) {
        for (const std::string& secret : {std::string(kVerifiedCard), pay[0].value("cardPassword"),
                                          pay[0].value("ICCardSerial"), *app::UserBaseData::current()->token()})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        EXPECT_EQ(line.find("a1b2c3"), std::string::npos) << line;  // the card data's body
    }
}

TEST_F(CheckoutTest, PinEntriesAndASecondCardNeverGetsTheFirstCardsPin) {
    auto& d = driver();
    auto vc = open(newOrder("1234"), "音频");
    payAndRead(card(kVerifiedCard));
    struct Case {
        std::string entry;
        const char* held;
        bool padOpens;
    } cases[] = {{"", "FFFFFF", false}, {"12345", "", false}, {"1234567", "", false}, {"654321", "654321", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        if (!pinPrompt()) {
            vc->alertViewPassword();
            settle();
        }
        enterPin(c.entry);
        EXPECT_EQ(vc->heldPin(), c.held);
        EXPECT_EQ(static_cast<bool>(pad(vc)), c.padOpens);
        if (!c.padOpens) {
            EXPECT_EQ(alertMessage(), "请输入正确密码");
            closeMessage();
        }
    }
    EXPECT_TRUE(requests("UserSignatureUpload").empty());
    // The card-holder walks away; the next card needs no PIN (its reader took it).
    ASSERT_TRUE(d.tap(pad(vc)->view()->viewNamed("cancelBtn")));
    ASSERT_TRUE(d.alertView());
    EXPECT_EQ(d.alertView()->title(), "确定取消签名吗？");
    ASSERT_TRUE(d.alertView()->tapButton("确定取消"));
    EXPECT_FALSE(pad(vc));
    auto second = card("", /*hasPassword=*/false);
    second->cardInfo = "FD00000104";
    report(second);
    EXPECT_EQ(vc->heldPin(), "");
    ASSERT_TRUE(pad(vc));  // straight to the signature
    sign(vc);
    auto pay = requests("MezraCardPay");
    ASSERT_EQ(pay.size(), 1u);
    EXPECT_EQ(pay[0].value("cardInfo"), "FD00000104");
    EXPECT_EQ(pinOf(pay[0]), "");
    EXPECT_TRUE(d.top<app::OrderReceiptViewController>());
}

TEST_F(CheckoutTest, VerificationFormChecksTheCardHolder) {
    auto& d = driver();
    auto vc = open(newOrder("1234"), "音频");
    payAndRead(card(kNewCard));
    auto form = d.top<app::BankCarCheckViewController>();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->title(), "卡验证");
    EXPECT_EQ(d.text("carNumTextF"), kNewCard);
    EXPECT_FALSE(form->carNumTextF->isUserInteractionEnabled());
    EXPECT_TRUE(form->name->isFirstResponder());
    EXPECT_EQ(form->idcard->keyboardType(), platform::ui::KeyboardType::NumbersAndPunctuation);

    // The name takes Chinese, not Latin letters or digits alone; nothing while the emoji
    // keyboard is up.
    struct Typed {
        const char* text;
        bool taken;
    } typed[] = {{"Zhang", false}, {"3", false}, {"张", true}, {"A三", true}};
    for (const auto& t : typed) {
        SCOPED_TRACE(t.text);
        d.clear("name");
        EXPECT_EQ(form->name->replace({0, 0}, t.text), t.taken);
    }
    platform::ui::Application::shared().setTextInputModePrimaryLanguage("emoji");
    EXPECT_FALSE(form->phone->replace({0, 0}, "1"));
    platform::ui::Application::shared().setTextInputModePrimaryLanguage("zh-Hans");

    // The button waits for the mobile number's field; then the inputs are checked here first.
    EXPECT_FALSE(form->comfirt->isEnabled());
    EXPECT_FALSE(d.tap("comfirt"));
    d.clear("name");
    d.type("name", sim::SeedMerchant::kName);
    d.type("phone", "1380013800");
    EXPECT_TRUE(form->comfirt->isEnabled());
    struct Check {
        const char* id;
        const char* phone;
        const char* toast;
    } checks[] = {{"1101011990030700", "13800138000", "身份证不正确"},
                  {"11010119900307001x", "1380013800", "手机号码不正确"}};
    for (const auto& c : checks) {
        SCOPED_TRACE(c.toast);
        form->idcard->setText(c.id);
        form->phone->setText(c.phone);
        platform::ui::Toast::reset();
        ASSERT_TRUE(d.tap("comfirt"));
        EXPECT_EQ(d.visibleToasts(), std::vector<std::string>{c.toast});
    }
    EXPECT_TRUE(requests("BankCardInfoValid").empty());

    // Refused by the bank: the reason, and 3.0 s later the checkout returns to the root.
    form->idcard->setText("11010119900307001X");
    form->phone->setText("13800138000");
    form->name->setText("李四");
    ASSERT_TRUE(d.tap("comfirt"));
    settle();
    auto sent = requests("BankCardInfoValid");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].value("realName"), "李四");
    EXPECT_EQ(sent[0].value("cardNo"), kNewCard);
    EXPECT_EQ(sent[0].value("fourPhone"), "13800138000");
    EXPECT_EQ(sent[0].value("certPid"), "11010119900307001X");
    EXPECT_EQ(d.toasts().back(), "持卡人信息不符");
    d.runFor(2900ms);
    EXPECT_EQ(d.top<app::BankCarCheckViewController>(), form);
    d.runFor(200ms);
    EXPECT_EQ(nav()->viewControllers().size(), 1u);
    // A refusal without its reason still says something went wrong, and ends the same way.
    open(newOrder("1234"), "音频");
    payAndRead(card(kNewCard));
    form = d.top<app::BankCarCheckViewController>();
    ASSERT_TRUE(form);
    form->responseWithDict(
        nlohmann::ordered_json::parse(R"({"respCode":"0000","data":{"result":{"resultCode":"1001"}}})"),
        app::RequestType::kBankCardInfoValid);
    EXPECT_EQ(d.toasts().back(), app::kUnreadableReply);
    d.runFor(3100ms);
    EXPECT_EQ(nav()->viewControllers().size(), 1u);

    // Verified: the form goes and the PIN prompt comes (no reminder in between).
    vc = open(newOrder("1234"), "音频");
    payAndRead(card(kNewCard));
    form = d.top<app::BankCarCheckViewController>();
    ASSERT_TRUE(form);
    d.type("name", sim::SeedMerchant::kName);
    d.type("idcard", sim::SeedMerchant::kCertPid);
    d.type("phone", "13800138000");
    ASSERT_TRUE(d.tap("comfirt"));
    settle();
    EXPECT_EQ(d.topViewController(), d.alert());
    ASSERT_TRUE(pinPrompt());
    EXPECT_EQ(nav()->viewControllers().back(), vc);
}

TEST_F(CheckoutTest, ALateVerdictReachesNoCheckout) {
    auto& d = driver();
    std::weak_ptr<app::OrderViewController> weak;
    std::shared_ptr<app::BankCarCheckViewController> form;
    {
        auto vc = open(newOrder("1234"), "音频");
        weak = vc;
        payAndRead(card(kNewCard));
        form = d.top<app::BankCarCheckViewController>();
        ASSERT_TRUE(form);
        d.type("name", "李四");
        d.type("idcard", sim::SeedMerchant::kCertPid);
        d.type("phone", "13800138000");
        ASSERT_TRUE(d.tap("comfirt"));
        settle();
    }
    // The merchant leaves before the verdict is due.
    nav()->popToRootViewController(false);
    settle();
    EXPECT_TRUE(weak.expired());
    d.runFor(3500ms);
    EXPECT_EQ(nav()->viewControllers().size(), 1u);
    EXPECT_FALSE(d.alert());
}

TEST_F(CheckoutTest, SignaturePadWantsAStrokeAndCancelsSilently) {
    auto& d = driver();
    auto vc = open(newOrder("1234"), "音频");
    payAndRead(card(kVerifiedCard));
    enterPin(kPin);
    auto p = pad(vc);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->drawingView->lineWidth(), 6.0);
    auto confirm = p->view()->viewNamed("confirmBtn");
    // Blank, and cleared after a stroke: the person is asked to sign.
    ASSERT_TRUE(d.tap(confirm));
    EXPECT_EQ(d.visibleToasts(), std::vector<std::string>{"请持卡人签名"});
    ASSERT_TRUE(d.drawStroke(p->drawingView, {{20, 20}, {120, 80}}));
    ASSERT_TRUE(d.tap(p->view()->viewNamed("clearBtn")));
    EXPECT_FALSE(p->drawingView->hasStroke());
    platform::ui::Toast::reset();
    ASSERT_TRUE(d.tap(confirm));
    EXPECT_EQ(d.visibleToasts(), std::vector<std::string>{"请持卡人签名"});
    // Cancel, then change one's mind; then cancel for good: the checkout hears nothing.
    ASSERT_TRUE(d.drawStroke(p->drawingView, {{20, 20}, {120, 80}}));
    ASSERT_TRUE(d.tap(p->view()->viewNamed("cancelBtn")));
    ASSERT_TRUE(d.alertView()->tapButton("继续签名"));
    EXPECT_TRUE(pad(vc));
    ASSERT_TRUE(d.tap(p->view()->viewNamed("cancelBtn")));
    ASSERT_TRUE(d.alertView()->tapButton("确定取消"));
    settle();
    EXPECT_FALSE(pad(vc));
    EXPECT_FALSE(p->view()->superview());
    EXPECT_TRUE(requests("UserSignatureUpload").empty());
    EXPECT_EQ(d.topViewController(), vc);
    // Shown again: blank, same panel.
    vc->alertViewPassword();
    settle();
    enterPin(kPin);
    EXPECT_EQ(pad(vc), p);
    EXPECT_FALSE(p->drawingView->hasStroke());
}

TEST_F(CheckoutTest, MallOrderWithoutPrinterTellsTheMallAndEndsOnTheReceipt) {
    auto& d = driver();
    auto mall = std::make_shared<MallSpy>();
    auto vc = std::dynamic_pointer_cast<app::OrderViewController>(
        platform::ui::Storyboard::instantiate("Main", "OrderViewController"));
    vc->setOrderData(newOrder("2900", 1, /*mall=*/true));
    vc->setPayWay("音频");
    vc->setDelegate(mall);
    nav()->pushViewController(vc, true);
    settle();
    closeMessage();
    payAndRead(card(kVerifiedCard));
    enterPin(kPin);
    sign(vc);
    ASSERT_EQ(requests("MezraCardPayforStore").size(), 1u);
    EXPECT_TRUE(requests("MezraCardPay").empty());
    EXPECT_EQ(mall->cartClears(), 1);
    EXPECT_TRUE(mall->lastOrderType());
    // The receipt over the checkout, as after any card payment; nothing to print.
    auto receipt = d.top<app::OrderReceiptViewController>();
    ASSERT_TRUE(receipt);
    EXPECT_EQ(receipt->order(), vc->orderData());
    EXPECT_EQ(receipt->printInfo(), vc->printInfo());
    EXPECT_NE(vc->printInfo().find("交易类型 消费"), std::string::npos);
    EXPECT_EQ(nav()->viewControllers().size(), 3u);
    EXPECT_TRUE(d.visibleToasts().empty());
    EXPECT_TRUE(d.huds().empty());
}

TEST_F(CheckoutTest, EveryStepSurvivesATimeOutALostConnectionAndARefusal) {
    auto& d = driver();
    struct Case {
        Step step;
        const char* operation;
        sim::SimFaults fault;
        std::string message;
        bool toRoot;
    } cases[] = {
        {Step::check, "GetBankCardInfoValidState", sim::SimFaults::delayed(61s), "请求超时,请稍后重试", false},
        {Step::upload, "UserSignatureUpload", sim::SimFaults::delayed(61s), "请求超时,请稍后重试", false},
        {Step::pay, "MezraCardPay", sim::SimFaults::delayed(61s), "请求超时,请稍后重试", true},
        {Step::check, "GetBankCardInfoValidState", sim::SimFaults::dropped(), "网络连接失败,请稍后重试", false},
        {Step::upload, "UserSignatureUpload", sim::SimFaults::dropped(), "网络连接失败,请稍后重试", false},
        {Step::pay, "MezraCardPay", sim::SimFaults::dropped(), "网络连接失败,请稍后重试", true},
    };
    for (auto c : cases) {
        SCOPED_TRACE(std::string(c.operation) + " " + c.message);
        auto vc = open(newOrder("1234"), "音频");
        c.fault.onlyFor = c.operation;
        sim_->setFaults(c.fault);
        bool held = c.fault.delay.has_value();
        sim_->db().query("DELETE FROM card_checks", {});
        payAndRead(card(kVerifiedCard), !held || c.step != Step::check);
        if (c.step != Step::check) {
            enterPin(kPin);
            sign(vc, !held);
        }
        if (held) {
            // The platform has done its part and holds the reply past the client's 60 s.
            ASSERT_TRUE(waitFor([&] { return platformDid(c.step, *vc->orderData()->orderId()); }));
            timeOutHeldRequest();
        }
        sim_->clearFaults();
        settle();
        EXPECT_TRUE(d.huds().empty());
        EXPECT_EQ(alertMessage(), c.message);
        EXPECT_EQ(nav()->viewControllers().size() == 1u, c.toRoot);
        closeMessage();
        nav()->popToRootViewController(false);
        settle();
    }
    // The platform refuses the payment (a wrong PIN): back to the root, then its reason.
    auto vc = open(newOrder("1234"), "音频");
    payAndRead(card(kVerifiedCard));
    enterPin("654321");
    sign(vc);
    EXPECT_EQ(nav()->viewControllers().size(), 1u);
    EXPECT_EQ(alertMessage(), "密码错误");
    EXPECT_TRUE(d.huds().empty());
}

TEST_F(CheckoutTest, ASessionEndingMidRoadReturnsToSignInWithNothingLeftRunning) {
    auto& d = driver();
    auto& center = platform::events::NotificationCenter::defaultCenter();
    std::size_t observers = center.observerCount();
    auto vc = open(newOrder("1234"), "音频");
    payAndRead(card(kVerifiedCard));
    enterPin(kPin);
    expireSessions();
    sign(vc);
    d.runFor(3s);
    EXPECT_EQ(topClass(), "LoginViewController");
    EXPECT_TRUE(d.huds().empty());
    EXPECT_FALSE(d.alert());
    EXPECT_TRUE(d.visibleToasts().empty());
    EXPECT_TRUE(requests("MezraCardPay").empty());
    // The checkout listens to nothing, and nothing is due on the main loop.
    EXPECT_EQ(center.observerCount(), observers);
    EXPECT_FALSE(platform::RunLoop::main().nextTimerDeadline());
}

TEST_F(CheckoutTest, APaymentWhoseReplyCameTooLateIsNotPaidAgain) {
    long long before = balance();
    auto order = newOrder("1234");
    auto vc = open(order, "音频");
    auto held = sim::SimFaults::delayed(90s);
    held.onlyFor = "MezraCardPay";
    sim_->setFaults(held);
    payAndRead(card(kVerifiedCard));
    enterPin(kPin);
    sign(vc, false);
    ASSERT_TRUE(waitFor([&] { return platformDid(Step::pay, *order->orderId()); }));
    timeOutHeldRequest();
    EXPECT_EQ(alertMessage(), "请求超时,请稍后重试");
    sim_->clearFaults();
    closeMessage();
    // Paid at the platform all the same; the merchant tries the same order again.
    EXPECT_EQ(balance(), before + 1234);
    vc = open(order, "音频");
    payAndRead(card(kVerifiedCard));
    enterPin(kPin);
    sign(vc);
    EXPECT_EQ(requests("MezraCardPay").size(), 2u);
    EXPECT_EQ(alertMessage(), "订单已支付");
    EXPECT_EQ(nav()->viewControllers().size(), 1u);
    EXPECT_EQ(balance(), before + 1234);
}

TEST_F(CheckoutTest, OddRepliesLeaveTheRoadStandingOrShowWhatTheyHold) {
    auto& d = driver();
    auto vc = open(newOrder("1234"), "音频");
    payAndRead(card(kVerifiedCard));
    closeMessage();
    // A card check without its result, or with an unknown one: no prompt, no form.
    for (const char* reply : {R"({"respCode":"0000"})", R"({"respCode":"0000","data":"x"})",
                              R"({"respCode":"0000","data":{"result":{"resultCode":1002}}})"}) {
        SCOPED_TRACE(reply);
        if (auto a = d.alert()) a->dismissViewController(false);
        vc->responseWithDict(nlohmann::ordered_json::parse(reply), app::RequestType::kGetBankCardInfoValidState);
        settle();
        EXPECT_FALSE(pinPrompt());
        EXPECT_EQ(d.topViewController(), vc);
    }
    // A print text that is a number or a list still gives a receipt; its labels stay empty.
    for (const char* reply :
         {R"({"respCode":"0000","printInfo":12345})", R"({"respCode":"0000","printInfo":["a b"]})"}) {
        SCOPED_TRACE(reply);
        vc->responseWithDict(nlohmann::ordered_json::parse(reply), app::RequestType::kMezraCardPay);
        settle();
        auto receipt = d.top<app::OrderReceiptViewController>();
        ASSERT_TRUE(receipt);
        EXPECT_EQ(d.text("transTypeLabel"), "");
        EXPECT_EQ(d.text("transTimeLabel"), " ");
        nav()->popToViewController(vc, false);
        settle();
    }
}

// A card payment reply that cannot be read: back to the root, and the merchant is told so.
TEST_F(CheckoutTest, AnUnreadablePaymentReplyIsToldNotLeftBlank) {
    auto vc = open(newOrder("1234"), "音频");
    payAndRead(card(kVerifiedCard));
    enterPin(kPin);
    auto unreadable = sim::SimFaults::replacedBody("not xml");
    unreadable.onlyFor = "MezraCardPay";
    sim_->setFaults(unreadable);
    sign(vc);
    sim_->clearFaults();
    EXPECT_EQ(nav()->viewControllers().size(), 1u);
    EXPECT_EQ(alertMessage(), app::kUnreadableReply);
}

// A read that ends without a card (on the scripted reader, the Nolvar reader, or an emulated mini
// or printer reader that goes silent), a card check that fails, or a Dacoria card left at a wrong
// PIN or a cancelled signature takes the card prompt away: pay can be pressed again, and the
// second attempt pays, on the same reader for the emulated ones. A read that ends says so: the
// checkout's toast for a read that gave no card, its message for a reader no longer in the jack.
TEST_F(CheckoutTest, AFailedReadOrCardCheckLeavesPayUsableAndTheSecondAttemptPays) {
    auto& d = driver();
    const char* const kNoCard = "卡号没有获取的，请重新刷";
    enum class Fail {
        readerTimeOut,
        miniTimeOut,
        unplugged,
        bluetoothTimeOut,
        checkRefused,
        checkUnknown,
        checkTimedOut,
        nolvarTimeOut,
        nolvarChipDeclined,
        printerSilent,
        dacoriaShortPin,
        dacoriaEmptyPin,
        dacoriaSignatureCancelled,
    };
    const struct {
        const char* name;
        Fail fail;
        const char* payWay;
        const char* message;  // the message box after the failure ("" for none)
        const char* toast;    // the toast it brings ("" for none)
    } cases[] = {
        {"reader time-out", Fail::readerTimeOut, "音频", "", kNoCard},
        {"mini reader's time-out", Fail::miniTimeOut, "音频", "", kNoCard},
        {"reader unplugged", Fail::unplugged, "音频", "未检测到刷卡头,请插入重试", ""},
        {"Bluetooth time-out", Fail::bluetoothTimeOut, "itavo蓝牙", "蓝牙链接超时", ""},
        {"card check refused", Fail::checkRefused, "音频", "卡片状态异常", ""},
        {"card check with an unknown result", Fail::checkUnknown, "音频", "请稍后再试", ""},
        {"card check timed out", Fail::checkTimedOut, "音频", "请求超时,请稍后重试", ""},
        {"Nolvar reader's time-out", Fail::nolvarTimeOut, "音频", "", kNoCard},
        {"Nolvar chip declined", Fail::nolvarChipDeclined, "音频", "", kNoCard},
        {"printer reader silent", Fail::printerSilent, "音频", "", kNoCard},
        {"Dacoria PIN of five digits", Fail::dacoriaShortPin, "达科蓝牙", "请输入正确密码", ""},
        {"Dacoria empty PIN", Fail::dacoriaEmptyPin, "达科蓝牙", "请输入正确密码", ""},
        {"Dacoria signature cancelled", Fail::dacoriaSignatureCancelled, "达科蓝牙", "", ""},
    };
    auto starts = [](const std::shared_ptr<FakeAdapter>& a) {
        std::lock_guard lock(a->mutex);
        return a->starts.size();
    };
    // Presses pay and waits for the read to start on the scripted reader of `payWay`.
    auto startRead = [&](const std::string& payWay) {
        if (payWay == "音频" && (!adapter() || adapter()->kind != 1)) {
            manager_->initDeviceWithType(1);
            settle();
        }
        auto before = adapter();
        std::size_t n = before ? starts(before) : 0;
        if (!d.tap("comfirt")) return false;
        return waitFor([&] {
            auto a = adapter();
            return a && (a != before ? starts(a) > 0 : starts(a) > n) && d.isShown("swiperingView");
        });
    };
    // Presses pay on the Dacoria road: the manager searches, and its reader waits for the card.
    auto startDacoria = [&] {
        auto searches = std::count(dacoria_->calls.begin(), dacoria_->calls.end(), "search");
        if (!d.tap("comfirt")) return false;
        settle();
        if (std::count(dacoria_->calls.begin(), dacoria_->calls.end(), "search") != searches + 1) return false;
        platform::events::NotificationCenter::defaultCenter().post("startswipe", {},
                                                                   nlohmann::ordered_json{{"showSwipe", "yes"}});
        settle();
        return d.isShown("swiperingView");
    };
    // Whether the emulated Nolvar reader has received a request of `code`.
    auto dacoriaReads = [&](std::shared_ptr<CardInfoModel> record) {
        auto delegate = dacoria_->delegate.lock();
        ASSERT_TRUE(delegate);
        delegate->dcBlueToothManagerResponseByCardInfo(std::move(record));
        settle();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool dacoria = c.fail == Fail::dacoriaShortPin || c.fail == Fail::dacoriaEmptyPin ||
                             c.fail == Fail::dacoriaSignatureCancelled;
        UserDefaults::standard().setObject(std::string(dacoria ? "RW00000001" : "KT00000001"),
                                           app::AccountKeys::kSerialNumber);
        auto order = newOrder("1234");
        auto vc = open(order, c.payWay);
        closeMessage();
        sim_->db().query("DELETE FROM card_checks", {});
        const std::size_t toastsBefore = d.toasts().size();
        // The emulated reader in the jack, for the rows that pay on it.
        std::optional<AudioJackRig> rig;
        std::shared_ptr<sim::itavo::ItavoAudioReader> jackReader;
        const bool nolvar = c.fail == Fail::nolvarTimeOut || c.fail == Fail::nolvarChipDeclined;
        const bool printer = c.fail == Fail::printerSilent;
        std::optional<platform::FollowingThreads> follows;
        switch (c.fail) {
            case Fail::miniTimeOut: {
                rig.emplace();
                rig->setUp();
                sim::itavo::ItavoAudioReader::Options mini;
                mini.identity.version = "VQT1.02";
                sim::itavo::ScriptedCard verified;
                verified.pan = kVerifiedCard;
                verified.track2 = std::string(kVerifiedCard) + "=29121010000012300000";
                jackReader = rig->plug(d, mini, verified);
                ASSERT_EQ(rig->manager()->deviceType(), 8);
                sim::itavo::ReaderFaults silent;
                silent.silent = true;
                jackReader->setFaults(silent);
                ASSERT_TRUE(d.tap("comfirt"));
                ASSERT_TRUE(rig->waitFor([&] { return d.isShown("swiperingView"); }));
                // The session's time-out of the read.
                ASSERT_TRUE(rig->waitFor([&] { return !d.isShown("swiperingView"); }));
                break;
            }
            case Fail::nolvarTimeOut:
            case Fail::nolvarChipDeclined:
                ASSERT_NO_FATAL_FAILURE(failNolvarRead(c.fail == Fail::nolvarChipDeclined));
                break;
            case Fail::printerSilent:
                rig.emplace();
                rig->setUp();
                rig->payOnSilentPrinter(d, &jackReader);
                ASSERT_FALSE(::testing::Test::HasFatalFailure());
                break;
            case Fail::dacoriaShortPin:
            case Fail::dacoriaEmptyPin:
            case Fail::dacoriaSignatureCancelled:
                ASSERT_TRUE(startDacoria());
                dacoriaReads(card(kVerifiedCard));  // card check "1002": the reader's PIN prompt
                ASSERT_TRUE(pinPrompt());
                if (c.fail == Fail::dacoriaSignatureCancelled) {
                    enterPin(kPin);
                    auto p = pad(vc);
                    ASSERT_TRUE(p);
                    ASSERT_TRUE(d.tap(p->view()->viewNamed("cancelBtn")));
                    ASSERT_TRUE(d.alertView()->tapButton("确定取消"));
                } else {
                    enterPin(c.fail == Fail::dacoriaShortPin ? "12345" : "");
                }
                break;
            default:
                ASSERT_TRUE(startRead(c.payWay));
                break;
        }
        switch (c.fail) {
            case Fail::readerTimeOut: {
                auto a = adapter();
                platform::GlobalQueue::async([a] { a->reportKind(-1); });
                ASSERT_TRUE(waitFor([&] { return !d.isShown("swiperingView"); }));
                break;
            }
            case Fail::unplugged:
                manager_->outputDevice(platform::audio::RouteChangeReason::oldDeviceUnavailable);
                break;
            case Fail::bluetoothTimeOut:
                platform::events::NotificationCenter::defaultCenter().post(
                    "closeHUD", {}, nlohmann::ordered_json{{"pipiTimeOut", "超时"}});
                break;
            case Fail::checkRefused: {
                sim::Reply refused("GetBankCardInfoValidState", "000001");
                refused.setCode("2001", c.message);
                answerWith("GetBankCardInfoValidState", refused);
                report(card(kVerifiedCard));
                break;
            }
            case Fail::checkUnknown: {
                sim::Reply odd("GetBankCardInfoValidState", "000001");
                odd.setCode("0000", "成功");
                odd.setData({{"result", {{"resultCode", "1009"}, {"message", c.message}}}});
                answerWith("GetBankCardInfoValidState", odd);
                report(card(kVerifiedCard));
                break;
            }
            case Fail::checkTimedOut: {
                auto held = sim::SimFaults::delayed(61s);
                held.onlyFor = "GetBankCardInfoValidState";
                sim_->setFaults(held);
                report(card(kVerifiedCard), false);
                ASSERT_TRUE(waitFor([&] { return platformDid(Step::check, *order->orderId()); }));
                timeOutHeldRequest();
                break;
            }
            default:
                break;
        }
        sim_->clearFaults();
        settle();
        EXPECT_EQ(alertMessage(), c.message);
        closeMessage();
        const auto toasts = d.toasts();
        EXPECT_EQ(std::vector<std::string>(toasts.begin() + static_cast<std::ptrdiff_t>(toastsBefore), toasts.end()),
                  *c.toast ? std::vector<std::string>{c.toast} : std::vector<std::string>{});
        EXPECT_FALSE(d.isShown("swiperingView"));
        EXPECT_FALSE(platformDid(Step::pay, *order->orderId()));

        // The second attempt, on the same screen.
        if (dacoria) {
            ASSERT_TRUE(startDacoria());
            dacoriaReads(card(kVerifiedCard));
        } else if (jackReader) {
            // The printer reader takes the PIN itself: from the card straight to the signature.
            jackReader->setFaults({});
            const std::size_t heard = jackReader->commands().size();
            ASSERT_TRUE(d.tap("comfirt"));
            ASSERT_TRUE(rig->waitFor([&] { return printer ? pad(vc) != nullptr : pinPrompt() != nullptr; }));
            EXPECT_GT(jackReader->commands().size(), heard);
            if (!printer) EXPECT_EQ(vc->cardInfoModel()->cardNum, kVerifiedCard);
        } else if (nolvar) {
            // The Nolvar adapter blocks a worker on the link: time moves while it waits, up to
            // the payment.
            follows.emplace(ui_.clock());
            ASSERT_TRUE(d.tap("comfirt"));
            ASSERT_TRUE(waitFor([&] { return va11_->isWaiting() && d.isShown("swiperingView"); }));
            ASSERT_TRUE(va11_->insert({mx::test::hexBytes("62 22 02 12 34 56 78 90 12 8F")}));
            // The reader's chip card, when still new to the platform: the holder check first.
            ASSERT_TRUE(
                waitFor([&] { return d.top<app::BankCarCheckViewController>() != nullptr || pinPrompt() != nullptr; }));
            if (d.top<app::BankCarCheckViewController>()) {
                d.type("name", sim::SeedMerchant::kName);
                d.type("idcard", sim::SeedMerchant::kCertPid);
                d.type("phone", "13800138000");
                ASSERT_TRUE(d.tap("comfirt"));
                ASSERT_TRUE(waitFor([&] { return pinPrompt() != nullptr; }));
            }
        } else {
            ASSERT_TRUE(startRead(c.payWay));
            report(card(kVerifiedCard));
        }
        if (!printer) enterPin(kPin);
        sign(vc);
        EXPECT_TRUE(waitFor([&] { return d.top<app::OrderReceiptViewController>() != nullptr || d.alert(); }));
        EXPECT_TRUE(d.top<app::OrderReceiptViewController>()) << alertMessage();
        EXPECT_TRUE(platformDid(Step::pay, *order->orderId()));
        nav()->popToRootViewController(false);
        settle();
        if (rig) {
            rig->tearDown();
            readers::PosManager::setCurrent(manager_);
        }
    }
}

}  // namespace
}  // namespace checkouttest
