// A whole chip-card payment through the checkout with the emulated Nolvar reader on the simulated
// jack: the reader manager identifies the reader, the card's EMV transaction runs to its online
// request for the order's amount, the card-holder is verified, types the PIN and signs, and the
// platform accepts the chip card data and pays the order.
#include <gtest/gtest.h>

#include "platform/audio/SimulatedJack.h"
#include "platform/core/FollowedClock.h"
#include "platform/store/UserDefaults.h"
#include "platform/text/Hex.h"
#include "readers/PosAdapters.h"
#include "sim/readers/mx/MxAudioReader.h"
#include "sim/readers/mx/MxEmvReader.h"
#include "sim/readers/mx/MxTlv.h"
#include "sim/readers/mx/MxVa11Reader.h"
#include "tests/app/checkout/NolvarJackFixture.h"
#include "tests/sdk/mx/TestKeys.h"

namespace checkouttest {
namespace {

using namespace std::chrono_literals;
using mx::test::hexBytes;

class NolvarChipTest : public NolvarJackTest {
  protected:
    // From the holder's verification form of the card read: the holder verified, the PIN typed,
    // the signature given, up to the receipt (or an alert).
    void verifyPayAndSign(const std::shared_ptr<app::OrderViewController>& vc) {
        auto& d = driver();
        d.type("name", sim::SeedMerchant::kName);
        d.type("idcard", sim::SeedMerchant::kCertPid);
        d.type("phone", "13800138000");
        ASSERT_TRUE(d.tap("comfirt"));
        ASSERT_TRUE(wait([&] { return pinPrompt() != nullptr; })) << "no PIN prompt";
        enterPin(kPin);
        ASSERT_TRUE(wait([&] { return pad(vc) != nullptr; })) << "no signature pad";
        sign(vc);
        ASSERT_TRUE(wait([&] { return d.top<app::OrderReceiptViewController>() != nullptr || d.alert(); }));
    }
};

TEST_F(NolvarChipTest, AChipCardPaysTheOrder) {
    auto& d = driver();
    const long long before = balance();
    auto vc = open(newOrder("1234"), "音频");
    jack_->plug(audio_);
    ASSERT_TRUE(wait([&] { return manager_->MBPType() && d.huds().empty(); })) << "the reader was never identified";
    ASSERT_EQ(manager_->deviceType(), 16);

    ASSERT_TRUE(d.tap("comfirt"));
    ASSERT_TRUE(wait([&] { return va11_->isWaiting(); })) << "the reader never waited for a card";
    ASSERT_TRUE(va11_->insert({hexBytes("62 22 02 12 34 56 78 90 12 8F")}));
    ASSERT_TRUE(wait([&] { return d.top<app::BankCarCheckViewController>() != nullptr; }))
        << "no verification form for the new card";
    verifyPayAndSign(vc);
    ASSERT_TRUE(d.top<app::OrderReceiptViewController>()) << "no receipt: " << alertMessage();

    // The card certified the order's amount at its online request.
    auto field55 = sim::mxTlvParse(*emv_->lastField55());
    ASSERT_TRUE(field55);
    EXPECT_EQ(*sim::mxTlvFind(*field55, 0x9F02), hexBytes("00 00 00 00 12 34"));

    // The payment carries the reader's chip data: a card-data text whose stated byte count covers
    // every digit of its body, the field-55 ciphertext and the card's sequence number.
    auto pay = requests("MezraCardPay");
    ASSERT_EQ(pay.size(), 1u);
    const std::string info = pay[0].value("cardInfo");
    ASSERT_GT(info.size(), 8u);
    EXPECT_EQ(info.substr(0, 4), "FC00");
    EXPECT_EQ((info.size() - 8) % 2, 0u);
    EXPECT_EQ(std::stoul(info.substr(4, 4), nullptr, 16) * 2, info.size() - 8);
    const auto block = emv_->lastDataBlock();
    ASSERT_TRUE(block);
    const std::size_t n = *sim::mxReadBcdLength(platform::ByteView(*block).subspan(28, 2));
    EXPECT_EQ(pay[0].value("ICCardInfo"),
              platform::text::toHex(platform::ByteView(*block).subspan(30, n), platform::text::HexCase::lower));
    EXPECT_EQ(pay[0].value("orderAmt"), "1234");
    EXPECT_TRUE(platformDid(Step::pay, vc->orderData()->orderId().value_or("")));
    EXPECT_EQ(balance(), before + 1234);
}

// The window test's road after a restart, on a crowded machine: the card is inserted the moment
// the reader waits for it (right after a press that found the reader not waiting yet), and the
// reader's acknowledgement of the read request is lost on the line. The reader's answer stands
// for that acknowledgement: the chip card goes on to the holder check, the PIN and the payment.
// Taken for a repeat, the answer was acknowledged and lost; the card prompt went a minute later,
// at the read's time-out, with no word, and no PIN prompt came.
TEST_F(NolvarChipTest, AChipCardInsertedAsTheReaderWaitsPaysThoughTheReadRequestsAcknowledgementIsLost) {
    auto& d = driver();
    auto vc = open(newOrder("1234"), "音频");
    jack_->plug(audio_);
    ASSERT_TRUE(wait([&] { return manager_->MBPType() && d.huds().empty(); })) << "the reader was never identified";
    const std::size_t toastsBefore = d.toasts().size();

    audio_->dropNextAcknowledgements(1);
    ASSERT_TRUE(d.tap("comfirt"));
    EXPECT_FALSE(va11_->insert({hexBytes("62 22 02 12 34 56 78 90 12 8F")}));  // not waiting yet
    ASSERT_TRUE(wait([&] { return va11_->isWaiting(); })) << "the reader never waited for a card";
    ASSERT_TRUE(va11_->insert({hexBytes("62 22 02 12 34 56 78 90 12 8F")}));
    const auto inserted = platform::now();
    ASSERT_TRUE(
        wait([&] { return d.top<app::BankCarCheckViewController>() != nullptr || !d.isShown("swiperingView"); }));
    ASSERT_TRUE(d.top<app::BankCarCheckViewController>())
        << "the read ended without the card after "
        << std::chrono::duration_cast<std::chrono::seconds>(platform::now() - inserted).count() << " s";
    EXPECT_LT(platform::now() - inserted, 20s);
    EXPECT_EQ(d.toasts().size(), toastsBefore);
    verifyPayAndSign(vc);
    EXPECT_TRUE(d.top<app::OrderReceiptViewController>()) << "no receipt: " << alertMessage();
    EXPECT_EQ(reader_->requestCount("1102"), 1u);
}

// A read the reader ends without a card (its own time-out, "07"): the card prompt goes and the
// checkout says the read gave no card.
TEST_F(NolvarChipTest, AReadTheReaderEndsWithoutACardSaysSo) {
    auto& d = driver();
    open(newOrder("1234"), "音频");
    jack_->plug(audio_);
    ASSERT_TRUE(wait([&] { return manager_->MBPType() && d.huds().empty(); })) << "the reader was never identified";
    const std::size_t toastsBefore = d.toasts().size();
    reader_->on("1102").code("07");
    ASSERT_TRUE(d.tap("comfirt"));
    ASSERT_TRUE(wait([&] { return reader_->requestCount("1102") == 1 && !d.isShown("swiperingView"); }));
    const auto toasts = d.toasts();
    EXPECT_EQ(std::vector<std::string>(toasts.begin() + static_cast<std::ptrdiff_t>(toastsBefore), toasts.end()),
              std::vector<std::string>{"卡号没有获取的，请重新刷"});
    EXPECT_FALSE(d.alert());
}

}  // namespace
}  // namespace checkouttest
