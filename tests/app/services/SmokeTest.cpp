// Roads across the application, the readers and the platform, each from the sign-in on: the
// merchant binds a reader in the reader list and uses it from the service home's entries.
// - A recharge of 12.34 yuan by card on the Dacoria reader: the checkout reads the emulated
//   reader's chip card through the Dacoria manager and driver on the simulated radio, takes the
//   PIN and the signature and pays. The reader gets the amount in 9F02 as fen, and the platform
//   gets the reader's card record and a PIN block of the typed PIN.
// - The same recharge on the Itavo BLE reader, through the reader manager, its BLE adapter and
//   session: the platform gets the record built from the emulated reader's answer and the PIN.
// - The balance enquiry on the Dacoria reader: the reader is asked for a balance enquiry with no
//   amount, and the screen shows the balance the platform answers.
#include <cctype>

#include "platform/net/UrlOpener.h"
#include "platform/ui/AlertLayout.h"
#include "platform/ui/TouchInput.h"
#include "tests/app/services/SmokeFixture.h"

namespace checkouttest {
namespace {

using namespace std::chrono_literals;
using platform::store::UserDefaults;
using sim::dacoria::DacoriaReader;
using sim::itavo::ItavoBleReader;

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

TEST_F(SmokeTest, ARechargeByCardOnTheBoundDacoriaReaderIsPaidWithItsRecordAndTheTypedPin) {
    auto& d = driver();
    platform::log::Capture log;
    ASSERT_TRUE(app::UserBaseData::current()->isSignedIn());
    ASSERT_NO_FATAL_FAILURE(bindInReaderList(DacoriaReader::kName));
    auto vc = rechargeByCard("dcBTButton", "达科蓝牙");
    ASSERT_TRUE(vc);

    // The checkout reads the chip card on the bound reader.
    ASSERT_TRUE(d.tap("comfirt"));
    ASSERT_TRUE(waitFor([&] { return d.top<app::BankCarCheckViewController>() != nullptr; }));
    auto record = vc->cardInfoModel();
    ASSERT_TRUE(record);
    auto trace = reader_->trace();
    auto process = std::find_if(trace.begin(), trace.end(), [](const auto& e) { return e.code == 0x1C05; });
    ASSERT_NE(process, trace.end());
    EXPECT_NE(platform::text::toHex(process->frame).find("9F0206000000001234"), std::string::npos);
    auto manager = dacoriaManager();
    ASSERT_TRUE(manager);
    const std::string chipRecord = manager->dcBTDataModel().encICAll;
    EXPECT_EQ(chipRecord.substr(0, 4), "FF00");
    EXPECT_EQ(record->cardInfo, chipRecord);

    // The card is new to the platform: the card-holder is verified first.
    ASSERT_TRUE(d.top<app::BankCarCheckViewController>());
    EXPECT_EQ(record->cardNum, kNewCard);
    d.type("name", sim::SeedMerchant::kName);
    d.type("idcard", sim::SeedMerchant::kCertPid);
    d.type("phone", shelltest::kMerchant);
    ASSERT_TRUE(d.tap("comfirt"));
    ASSERT_TRUE(waitFor([&] { return pinPrompt() != nullptr; }));
    long long before = balance();
    enterPin(kPin);
    ASSERT_TRUE(waitFor([&] { return pad(vc) != nullptr; }));
    sign(vc);
    ASSERT_TRUE(waitFor([&] { return d.top<app::OrderReceiptViewController>() != nullptr; }));

    auto pay = requests("MezraCardPay");
    ASSERT_EQ(pay.size(), 1u);
    EXPECT_EQ(pay[0].value("cardInfo"), chipRecord);
    EXPECT_EQ(pay[0].value("ICCardInfo"), record->data55);
    EXPECT_EQ(pay[0].value("orderAmt"), "1234");
    EXPECT_EQ(pinOf(pay[0]), kPin);
    EXPECT_EQ(balance(), before + 1234);
    expectCleanLog(log, {kNewCard, chipRecord.substr(8, 40), pay[0].value("cardPassword")});
}

// The reader's link drops while the card-holder signs: the merchant may answer the reader's
// message as it comes, and the payment still ends in its receipt.
TEST_F(SmokeTest, AReaderThatDropsWhileTheCardHolderSignsStillLeavesTheReceipt) {
    auto& d = driver();
    ASSERT_NO_FATAL_FAILURE(bindInReaderList(DacoriaReader::kName));
    auto vc = rechargeByCard("dcBTButton", "达科蓝牙");
    ASSERT_TRUE(vc);
    ASSERT_TRUE(d.tap("comfirt"));
    ASSERT_TRUE(waitFor([&] { return d.top<app::BankCarCheckViewController>() != nullptr; }));
    d.type("name", sim::SeedMerchant::kName);
    d.type("idcard", sim::SeedMerchant::kCertPid);
    d.type("phone", shelltest::kMerchant);
    ASSERT_TRUE(d.tap("comfirt"));
    ASSERT_TRUE(waitFor([&] { return pinPrompt() != nullptr; }));
    enterPin(kPin);
    ASSERT_TRUE(waitFor([&] { return pad(vc) != nullptr; }));

    auto manager = dacoriaManager();
    ASSERT_TRUE(manager && manager->swipeAgain());
    reader_->disconnect();
    ASSERT_TRUE(waitFor([&] { return !manager->swipeAgain(); }));
    settle();
    if (auto a = d.alert()) a->tapAction("是");
    settle();
    sign(vc);
    ASSERT_TRUE(waitFor([&] { return d.top<app::OrderReceiptViewController>() != nullptr; }));
    EXPECT_EQ(requests("MezraCardPay").size(), 1u);
    EXPECT_TRUE(platformDid(Step::pay, *vc->orderData()->orderId()));
}

// A double click on the recharge form's 确认 with the audio reader kind: the first click orders,
// and the checkout comes with its reminder to turn Bluetooth off while the second click is on its
// way, right where the reminder's 关闭 lies. That click answers nothing (the reminder is still
// coming into place): the desktop is not asked for its Bluetooth settings, and the checkout stays
// with its reminder up. A deliberate click on the same spot once the reminder is in place is
// taken.
TEST_F(SmokeTest, TheSecondClickOfADoubleClickOnConfirmDoesNotAnswerTheBluetoothReminder) {
    auto& d = driver();
    ASSERT_TRUE(rechargeFormByCard("itavoPlugeButton", "音频"));
    auto comfirt = d.find("comfirt");
    ASSERT_TRUE(comfirt);
    const platform::ui::Rect box = comfirt->frameInWindow();
    const platform::ui::Point spot{box.x + box.width * 3 / 4, box.y + box.height / 2};
    const auto opened = platform::UrlOpener::shared().openedURLs();
    platform::ui::TouchTracker finger(d.window());
    auto click = [&] {
        finger.press(spot);
        finger.release(spot);
    };
    auto reminder = [&] {
        auto a = d.alert();
        return a && a->message() == "使用音频前,请关闭系统蓝牙" ? a : nullptr;
    };

    // The second click comes 120 ms after the first; the order's reply is in before it.
    const platform::Instant first = platform::now();
    click();
    ASSERT_TRUE(waitFor([&] { return reminder() != nullptr; }));
    ASSERT_LT(platform::now() - first, 120ms);
    d.runFor(120ms - (platform::now() - first));
    auto close =
        d.findAll([](const platform::ui::View& v) { return v.name() == "alertButton" && v.displayText() == "关闭"; });
    ASSERT_EQ(close.size(), 1u);
    ASSERT_TRUE(close.front()->frameInWindow().contains(spot));  // the second click lands on 关闭
    click();
    settle();
    EXPECT_TRUE(reminder());
    EXPECT_EQ(platform::UrlOpener::shared().openedURLs(), opened);
    EXPECT_TRUE(std::dynamic_pointer_cast<app::OrderViewController>(tabNav(0)->topViewController()));
    EXPECT_EQ(requests("RequestOrder").size(), 1u);

    d.runFor(platform::ui::kAlertAppearance);
    click();
    settle();
    EXPECT_FALSE(reminder());
    auto now = platform::UrlOpener::shared().openedURLs();
    ASSERT_EQ(now.size(), opened.size() + 1);
    EXPECT_EQ(now.back(), "prefs:root=Bluetooth");
}

TEST_F(SmokeTest, TheBalanceOfACardOnTheBoundDacoriaReaderIsAskedAndShown) {
    auto& d = driver();
    platform::log::Capture log;
    ASSERT_NO_FATAL_FAILURE(bindInReaderList(DacoriaReader::kName));
    ASSERT_TRUE(tapEntry("余额查询"));
    auto vc = d.top<app::BalanceEnquiryViewController>();
    ASSERT_TRUE(vc);
    d.runFor(app::PayWayViewController::kSlideIn);
    ASSERT_TRUE(d.tap("dcBTButton"));
    settle();
    EXPECT_EQ(vc->payWay(), "达科蓝牙");

    // The reader is asked for a balance enquiry (9C 31) with no amount; its card data bring up
    // the PIN prompt.
    ASSERT_TRUE(d.tap("comfirt"));
    ASSERT_TRUE(waitFor([&] { return pinPrompt() != nullptr; }));
    auto trace = reader_->trace();
    auto process = std::find_if(trace.begin(), trace.end(), [](const auto& e) { return e.code == 0x1C05; });
    ASSERT_NE(process, trace.end());
    const std::string frame = platform::text::toHex(process->frame);
    EXPECT_NE(frame.find("9F0206000000000000"), std::string::npos) << frame;
    EXPECT_NE(frame.find("9C0131"), std::string::npos) << frame;
    auto manager = dacoriaManager();
    ASSERT_TRUE(manager);
    const std::string chipRecord = manager->dcBTDataModel().encICAll;
    EXPECT_EQ(chipRecord.substr(0, 4), "FF00");

    // The platform is asked with the reader's record and the typed PIN; the screen shows the
    // balance it answers (888888 fen).
    enterPin(kPin);
    auto asked = requests("BankCardBalance");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].value("cardInfo"), chipRecord);
    EXPECT_EQ(asked[0].value("orderId"), app::BalanceEnquiryViewController::kEnquiryOrderId);
    EXPECT_EQ(pinOf(asked[0]), kPin);
    EXPECT_TRUE(requests("MezraCardPay").empty());
    EXPECT_EQ(d.text("cardNum"), "8888.88");
    EXPECT_EQ(vc->balanceMoneyLab->text(), "￥8888.88");
    expectCleanLog(log, {kNewCard, chipRecord.substr(8, 40), asked[0].value("cardPassword")});
}

TEST_F(SmokeItavoTest, ARechargeByCardOnTheBoundItavoReaderIsPaidWithItsRecordAndTheTypedPin) {
    auto& d = driver();
    platform::log::Capture log;
    ASSERT_NO_FATAL_FAILURE(bindInReaderList(kBound));
    auto vc = rechargeByCard("itavoBTButton", "itavo蓝牙");
    ASSERT_TRUE(vc);
    const std::string orderId = vc->orderData()->orderId().value_or("");
    ASSERT_GE(orderId.size(), 16u);

    // The reader manager's BLE adapter finds the bound reader, opens the link and reads the
    // chip card for this order: the read carries the order id's first 16 characters.
    ASSERT_TRUE(tapWhenReady("comfirt"));
    ASSERT_TRUE(waitFor([&] { return pinPrompt() != nullptr; }));
    EXPECT_TRUE(std::dynamic_pointer_cast<readers::ItavoBlueToothVpos>(manager_->pos()));
    auto commands = itavo_->commands();
    auto read = std::find_if(commands.begin(), commands.end(), [](const auto& c) { return c.code() == 0x02A0; });
    ASSERT_NE(read, commands.end());
    EXPECT_NE(platform::text::toHex(platform::ByteView(read->data)).find(platform::text::toHex(orderId.substr(0, 16))),
              std::string::npos);

    // The record the checkout got is built from the reader's answer: its encrypted track 2
    // and the reader's KSN.
    auto record = vc->cardInfoModel();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->cardNum, kVerifiedCard);
    ASSERT_EQ(record->cardInfo.substr(0, 4), "FF00");
    const std::string track = lower(record->track);
    ASSERT_FALSE(track.empty());
    EXPECT_NE(lower(record->cardInfo).find(track), std::string::npos);
    std::vector<std::uint8_t> answers;
    for (const auto& n : itavo_->notifications()) answers.insert(answers.end(), n.begin(), n.end());
    EXPECT_NE(lower(platform::text::toHex(platform::ByteView(answers))).find(track), std::string::npos);
    const std::string ksn = sim::itavo::ReaderIdentity{}.ksn;
    EXPECT_NE(lower(record->cardInfo).find(ksn), std::string::npos);
    EXPECT_EQ(record->data55, lower(platform::text::toHex(platform::ByteView(card_.data55))));

    // The verified card goes to its PIN and the signature, and is paid.
    long long before = balance();
    enterPin(kPin);
    ASSERT_TRUE(waitFor([&] { return pad(vc) != nullptr && !d.alert(); }));
    sign(vc);
    ASSERT_TRUE(waitFor([&] { return d.top<app::OrderReceiptViewController>() != nullptr; }));
    auto pay = requests("MezraCardPay");
    ASSERT_EQ(pay.size(), 1u);
    EXPECT_EQ(pay[0].value("orderId"), orderId);
    EXPECT_EQ(pay[0].value("cardInfo"), record->cardInfo);
    EXPECT_EQ(pay[0].value("ICCardInfo"), record->data55);
    EXPECT_EQ(pay[0].value("orderAmt"), "1234");
    EXPECT_EQ(pinOf(pay[0]), kPin);
    EXPECT_EQ(balance(), before + 1234);
    // The checkout closed the link once the card was read.
    EXPECT_TRUE(waitFor([&] { return !itavo_->connected(); }));
    expectCleanLog(log, {kVerifiedCard, track, pay[0].value("cardPassword")});
}

}  // namespace
}  // namespace checkouttest
