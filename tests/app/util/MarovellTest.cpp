// The credential blocks: layouts read back with the private keys, random padding, refusals.
#include "app/util/Marovell.h"

#include "platform/core/Clock.h"
#include "platform/text/DateFormat.h"
#include "tests/app/util/TestKeys.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using namespace std::chrono_literals;

// 2027-01-01 00:00:00 UTC is 08:00:00 in UTC+8.
constexpr const char* kStamp = "20270101080000";

// The virtual clock and the UTC+8 zone make every block's timestamp equal kStamp. The test keys
// install public keys whose private halves read blocks back.
class MarovellTest : public ::testing::Test {
  protected:
    MarovellTest() : clock_(std::make_shared<platform::VirtualClock>()), scope_(clock_) {}

    std::shared_ptr<platform::VirtualClock> clock_;
    platform::ScopedClock scope_;
    platform::text::ScopedDateSettings zone_{"Asia/Shanghai", "en_US_POSIX"};
    test::TestKeys keys_;
};

// True only for exactly 256 uppercase hexadecimal digits, which is 128 bytes written as hex.
bool isUpperHex256(const std::string& s) {
    if (s.size() != 256) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

// A password block is eight zeros, the password's length as two digits, the password, the
// timestamp, then the account, which may be empty. It decrypts with the password key and not with
// the PIN key.
TEST_F(MarovellTest, PasswordBlocksReadBackWithEvenLengthDigits) {
    struct Case {
        std::string password, account, expected;
    } cases[] = {
        {"123456", "13800138000", std::string("00000000") + "06" + "123456" + kStamp + "13800138000"},
        {"abcdefghij", "13800138000", std::string("00000000") + "10" + "abcdefghij" + kStamp + "13800138000"},
        {"pw", "", std::string("00000000") + "02" + "pw" + kStamp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        Encoded e = Marovell().enCodeWithData(c.password, false, c.account);
        ASSERT_TRUE(e.ok()) << e.error;
        EXPECT_TRUE(isUpperHex256(e.hex));
        EXPECT_EQ(keys_.keys().decrypt(sim::SimKeys::kPassword, e.hex), c.expected);
        EXPECT_FALSE(keys_.keys().decrypt(sim::SimKeys::kPin, e.hex).has_value());
    }
    // A hundred characters take four length digits.
    std::string hundred(100, 'p');
    // The length takes as many digit pairs as it needs, so 100 is written 0100 after the eight
    // zeros.
    EXPECT_EQ(Marovell::passwordBlock(hundred, kStamp, "1"), "000000000100" + hundred + kStamp + "1");
}

// A PIN block is eight F's, the account right-aligned in sixteen characters, the PIN, then the
// timestamp. A 20-character account keeps its last sixteen, and a 12-character one gets four
// leading zeros.
TEST_F(MarovellTest, PinBlocksUseTheAccountsLastSixteenCharacters) {
    struct Case {
        std::string account, expectedAccount;
    } cases[] = {
        {"0000000000000000", "0000000000000000"},
        {"20150612123456789012", "0612123456789012"},
        {"123456789012", "0000123456789012"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.account);
        Encoded e = Marovell().enCodeWithData("123456", true, c.account);
        ASSERT_TRUE(e.ok()) << e.error;
        EXPECT_EQ(keys_.keys().decrypt(sim::SimKeys::kPin, e.hex), "FFFFFFFF" + c.expectedAccount + "123456" + kStamp);
    }
}

// Fields are joined by & after eight zeros, and the name appears as uppercase hex of its bytes.
// The two empty arguments stay as empty fields between adjacent separators.
TEST_F(MarovellTest, QuickPayBlockCarriesTheNameAsHexAndEmptyFields) {
    Encoded e = Marovell().enCodeWithName("张三", "110101199003070011", "6222020200112233445", "", "", "13800138000");
    ASSERT_TRUE(e.ok()) << e.error;
    EXPECT_EQ(keys_.keys().decrypt(sim::SimKeys::kQuickPay, e.hex),
              "00000000&E5BCA0E4B889&110101199003070011&6222020200112233445&&&13800138000");
}

// Random padding makes two encryptions of the same PIN block differ, while both decrypt to the
// same text.
TEST_F(MarovellTest, TwoEncryptionsOfOnePinDiffer) {
    Encoded a = Marovell().enCodeWithData("123456", true, "0000000000000000");
    Encoded b = Marovell().enCodeWithData("123456", true, "0000000000000000");
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_NE(a.hex, b.hex);
    EXPECT_EQ(keys_.keys().decrypt(sim::SimKeys::kPin, a.hex), keys_.keys().decrypt(sim::SimKeys::kPin, b.hex));
}

// Going over the limit gives no hex and the too-long message. A 100-character password is refused
// the same way, since its block would exceed the limit.
TEST_F(MarovellTest, OverlongBlocksAndBadKeysAreRefusedWithAMessage) {
    // Eight Chinese characters fill a quick-pay block to exactly 117 bytes; nine are too many.
    std::string eight, nine;
    for (int i = 0; i < 8; ++i) eight += "张";
    nine = eight + "张";
    Encoded fits =
        Marovell().enCodeWithName(eight, "110101199003070011", "6222020200112233445", "2512", "123", "13800138000");
    EXPECT_TRUE(fits.ok()) << fits.error;
    Encoded tooLong =
        Marovell().enCodeWithName(nine, "110101199003070011", "6222020200112233445", "2512", "123", "13800138000");
    EXPECT_FALSE(tooLong.ok());
    EXPECT_TRUE(tooLong.hex.empty());
    EXPECT_EQ(tooLong.error, Marovell::kTooLongMessage);

    Encoded longPassword = Marovell().enCodeWithData(std::string(100, 'p'), false, "13800138000");
    EXPECT_FALSE(longPassword.ok());
    EXPECT_TRUE(longPassword.hex.empty());

    // Keys that are empty, too short or not hexadecimal give the bad-key message and no hex.
    for (const char* key : {"", "00", "ZZ", "ABCDEF"}) {
        Encoded bad = Marovell::enCodeWithData("block", key);
        EXPECT_EQ(bad.error, Marovell::kBadKeyMessage) << key;
        EXPECT_TRUE(bad.hex.empty());
    }
    // A 256-digit text whose value is not a 1024-bit number.
    EXPECT_FALSE(Marovell::enCodeWithData("block", std::string(256, '0')).ok());
}

// Each byte becomes two uppercase digits, so bytes 0x0a and 0xff give 0AFF, and empty data gives
// empty text.
TEST_F(MarovellTest, HexFromDataIsUpperCase) {
    EXPECT_EQ(Marovell::hexFromData(std::string("\x0a\xff", 2)), "0AFF");
    EXPECT_EQ(Marovell::hexFromData(""), "");
}

}  // namespace
}  // namespace app
