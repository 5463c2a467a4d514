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

using NolvarChipTest = NolvarJackTest;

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
    d.type("name", sim::SeedMerchant::kName);
    d.type("idcard", sim::SeedMerchant::kCertPid);
    d.type("phone", "13800138000");
    ASSERT_TRUE(d.tap("comfirt"));
    ASSERT_TRUE(wait([&] { return pinPrompt() != nullptr; })) << "no PIN prompt";
    enterPin(kPin);
    ASSERT_TRUE(wait([&] { return pad(vc) != nullptr; })) << "no signature pad";
    sign(vc);
    ASSERT_TRUE(wait([&] { return d.top<app::OrderReceiptViewController>() != nullptr || d.alert(); }));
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

}  // namespace
}  // namespace checkouttest
