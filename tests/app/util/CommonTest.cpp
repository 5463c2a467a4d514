// Input tests, money texts, the card-number mask and colours as tables.
#include "app/util/Common.h"

#include <gtest/gtest.h>

namespace app {
namespace {

// Each case pairs a text with whether isPhoneNumber must accept it: exactly eleven digits
// beginning with 1 pass, while another first digit, ten or twelve digits, a space at either end, a
// letter or empty text fail. Streaming the text after the check names the failing case.
TEST(CommonTest, PhoneNumbers) {
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"13800138000", true},   {"10000000000", true},   {"23800138000", false},
        {"1380013800", false},   {"138001380001", false}, {" 13800138000", false},
        {"13800138000 ", false}, {"1380013800a", false},  {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Common::isPhoneNumber(c.text), c.valid) << c.text;
}

// The accepted forms are 15 digits, 14 digits plus X, 17 digits plus X in either case, or 18
// digits. An X anywhere but last, or a 16-character body with or without X, is refused.
TEST(CommonTest, IdentityCardNumbers) {
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"110101900307001", true},      // 15 digits
        {"11010190030700X", true},      // 14 digits and X
        {"11010119900307001X", true},   // 17 digits and X
        {"11010119900307001x", true},   // 17 digits and x
        {"110101199003070011", true},   // 18 digits
        {"1101011990030700", false},    // 16 digits
        {"11010119900307X011", false},  // X inside
        {"1101011990030700X", false},   // 16 digits and X
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Common::validateIdentityCard(c.text), c.valid) << c.text;
}

// orderAmtFormat turns a yuan text into fen, as 12.5 becomes 1250. Leading space is skipped and
// extra decimals round, so " 3.456" gives 346. Trailing text after the number is dropped, so 7yuan
// gives 700, and text with no number, or "inf", gives 000. rerverseOrderAmtFormat puts a point
// before the last two digits, padding 5 to 0.05, and gives 0.00 for empty or non-numeric text.
TEST(CommonTest, MoneyTexts) {
    struct Case {
        const char* in;
        const char* out;
    } toFen[] = {{"0.05", "005"},   {"100", "10000"}, {"12.5", "1250"}, {"", "000"},   {"abc", "000"},
                 {" 3.456", "346"}, {"7yuan", "700"}, {"-1.5", "-150"}, {"inf", "000"}},
      toYuan[] = {{"5", "0.05"}, {"1250", "12.50"}, {"", "0.00"}, {"12345", "123.45"}, {"x", "0.00"}};
    for (const auto& c : toFen) EXPECT_EQ(Common::orderAmtFormat(c.in), c.out) << c.in;
    for (const auto& c : toYuan) EXPECT_EQ(Common::rerverseOrderAmtFormat(c.in), c.out) << c.in;
}

// Every character but the last four becomes an asterisk, so 12345 gives *2345. Texts of four
// characters or fewer come back unchanged.
TEST(CommonTest, CardNumberMask) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"6222020200112233", "************2233"}, {"12345", "*2345"}, {"1234", "1234"}, {"12", "12"}, {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Common::bankCardNumSecret(c.in), c.out) << c.in;
}

// The blue colour holds each channel as its byte over 255, with alpha 1. A six-digit text is
// accepted with or without a # or 0x prefix, in either case and with surrounding whitespace. Three
// or seven digits, or empty text, give black.
TEST(CommonTest, ColoursFromHexText) {
    const platform::ui::Color blue{0x14 / 255.0, 0xb9 / 255.0, 0xd5 / 255.0, 1.0};
    const platform::ui::Color black = platform::ui::Color::black();
    struct Case {
        const char* text;
        platform::ui::Color colour;
    } cases[] = {
        {"14b9d5", blue}, {"#14b9d5", blue},  {"0X14B9D5", blue}, {"0x14b9d5", blue}, {"  14b9d5\n", blue},
        {"#14b", black},  {"14b9d5f", black}, {"", black},        {"0G0000", black},
    };
    for (const auto& c : cases) EXPECT_EQ(Common::hexStringToColor(c.text), c.colour) << c.text;
    // A pair is read up to its first non-hexadecimal character.
    EXPECT_EQ(Common::hexStringToColor("1G0000").r, 1 / 255.0);
}

// isPureInt accepts digits with an optional sign and surrounding whitespace. A lone sign, a
// fraction, a trailing letter or empty text is refused.
TEST(CommonTest, PureIntegers) {
    struct Case {
        const char* text;
        bool pure;
    } cases[] = {{"123", true},  {"-5", true}, {" +7\n", true}, {"1.5", false},
                 {"12a", false}, {"", false},  {"-", false}};
    for (const auto& c : cases) EXPECT_EQ(Common::isPureInt(c.text), c.pure) << c.text;
}

}  // namespace
}  // namespace app
