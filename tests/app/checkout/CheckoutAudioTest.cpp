// Whole card payments through the checkout with the emulated Itavo reader on the simulated
// jack, on the virtual clock: the audio IC reader reads a card the platform does not know yet,
// the card-holder is verified, types the PIN and signs, the card is paid and the receipt
// shows; a mall order on the printer reader prints its slip twice. Nothing of the card, the
// PIN or the session reaches the log.
#include <gtest/gtest.h>

#include "platform/log/Capture.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Toast.h"
#include "sdk/itavo/HexCodec.h"
#include "tests/app/checkout/AudioJackRig.h"
#include "tests/app/checkout/CheckoutFixture.h"

namespace checkouttest {
namespace {

using namespace std::chrono_literals;
using sim::itavo::ItavoAudioReader;

class CheckoutAudioTest : public CheckoutTest {
  protected:
    void SetUp() override {
        CheckoutTest::SetUp();
        rig_.setUp();
        manager_ = rig_.manager();
    }
    void TearDown() override {
        rig_.tearDown();
        CheckoutTest::TearDown();
    }
    std::shared_ptr<ItavoAudioReader> plug(ItavoAudioReader::Options options, const sim::itavo::ScriptedCard& card,
                                           const sim::itavo::ReaderFaults* faults = nullptr) {
        return rig_.plug(driver(), options, card, faults);
    }
    ::testing::AssertionResult waitFor(const std::function<bool()>& done) { return AudioJackRig::waitFor(done); }

    AudioJackRig rig_;
};

TEST_F(CheckoutAudioTest, AudioReaderCardIsVerifiedPaidAndReceipted) {
    auto& d = driver();
    platform::log::Capture log;
    long long before = balance();
    auto vc = open(newOrder("1234"), "音频");
    EXPECT_TRUE(requests("BindTerminal").empty());
    sim::itavo::ScriptedCard chip;
    chip.ic = true;
    chip.pan = kNewCard;
    chip.track2 = std::string(kNewCard) + "=29121010000012300000";
    ItavoAudioReader::Options options;
    options.terminalKind = 0x05;  // the audio IC reader
    auto reader = plug(options, chip);
    EXPECT_EQ(manager_->deviceType(), 1);

    ASSERT_TRUE(d.tap("comfirt"));
    EXPECT_TRUE(waitFor([&] { return d.isShown("swiperingView"); }));
    // The card check with the card's digits, then the verification form.
    ASSERT_TRUE(waitFor([&] { return d.top<app::BankCarCheckViewController>() != nullptr; }));
    auto record = vc->cardInfoModel();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->cardNum, kNewCard);
    EXPECT_EQ(record->cardInfo.substr(0, 4), "FF00");
    auto check = requests("GetBankCardInfoValidState");
    ASSERT_EQ(check.size(), 1u);
    EXPECT_EQ(check[0].value("cardNo"), kNewCard);
    EXPECT_EQ(d.text("carNumTextF"), kNewCard);
    d.type("name", sim::SeedMerchant::kName);
    d.type("idcard", sim::SeedMerchant::kCertPid);
    d.type("phone", "13800138000");
    ASSERT_TRUE(d.tap("comfirt"));
    ASSERT_TRUE(waitFor([&] { return pinPrompt() != nullptr; }));
    EXPECT_EQ(requests("BankCardInfoValid").size(), 1u);
    enterPin(kPin);
    sign(vc);
    ASSERT_TRUE(waitFor([&] { return d.top<app::OrderReceiptViewController>() != nullptr; }));

    auto pay = requests("MezraCardPay");
    ASSERT_EQ(pay.size(), 1u);
    EXPECT_EQ(pay[0].value("cardInfo"), record->cardInfo);
    EXPECT_EQ(pay[0].value("ICCardInfo"), record->data55);
    EXPECT_EQ(pay[0].value("ICCardSerial"), record->sequensNo);
    EXPECT_EQ(pay[0].value("ICCardValidDate"), record->expiryDate);
    EXPECT_FALSE(record->data55.empty());
    EXPECT_EQ(pay[0].value("encodeType"), "bankpassword");
    EXPECT_EQ(pay[0].value("orderAmt"), "1234");
    EXPECT_EQ(pay[0].value("payType"), "01");
    EXPECT_EQ(pinOf(pay[0]), kPin);
    EXPECT_EQ(balance(), before + 1234);
    EXPECT_EQ(d.text("paymentAccountLabel"), "622202*********0128");

    const std::string token = *app::UserBaseData::current()->token();
    for (const auto& line : log.lines())
        for (const std::string& secret : {std::string(kNewCard), chip.track2, record->track,
                                          pay[0].value("cardPassword"), token, std::string(kPin)})
            if (!secret.empty()) EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

TEST_F(CheckoutAudioTest, MallOrderOnThePrinterReaderPrintsTheSlipTwice) {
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
    sim::itavo::ReaderFaults faults;
    faults.onlyFor = 0x0200;  // the printer reader leaves the mini reader's request unanswered
    faults.silent = true;
    auto reader = plug(ItavoAudioReader::Options{}, sim::itavo::ScriptedCard{}, &faults);
    ASSERT_EQ(manager_->deviceType(), 32);
    ASSERT_TRUE(manager_->getBigType());

    // The reader takes the PIN itself: from the card straight to the signature.
    ASSERT_TRUE(d.tap("comfirt"));
    ASSERT_TRUE(waitFor([&] { return pad(vc) != nullptr; }));
    EXPECT_FALSE(pinPrompt());
    EXPECT_TRUE(requests("GetBankCardInfoValidState").empty());  // no plain card number to check
    sign(vc);
    ASSERT_TRUE(waitFor([&] { return d.top<app::OrderReceiptViewController>() != nullptr; }));
    auto pay = requests("MezraCardPayforStore");
    ASSERT_EQ(pay.size(), 1u);
    EXPECT_EQ(pay[0].value("cardInfo").substr(0, 4), "FD00");
    EXPECT_EQ(mall->cartClears(), 1);
    EXPECT_EQ(d.toasts().back(), "正在打印小票");

    // Each item of the print text is a line of the slip, in two copies.
    std::vector<std::string> items;
    std::string text = vc->printInfo();
    for (std::size_t start = 0, at; start <= text.size(); start = at + 1) {
        at = text.find(',', start);
        if (at == std::string::npos) at = text.size();
        items.push_back(text.substr(start + 2, at - start - 2));  // without the line attribute
    }
    ASSERT_EQ(items.size(), 5u);
    ASSERT_TRUE(waitFor([&] { return reader->printed().size() == 2 * items.size(); }));
    std::multiset<std::string> printed, expected;
    for (const auto& line : reader->printed()) printed.insert(line);
    for (const auto& item : items) expected.insert({item, item});
    EXPECT_EQ(printed, expected);
}

}  // namespace
}  // namespace checkouttest
