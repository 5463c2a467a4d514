// Exact decimals: parsing, shortest and fixed text, rounding halves away from zero, and NaN.
#include <gtest/gtest.h>

#include "platform/text/Decimal.h"

using platform::text::Decimal;

// toString() with no argument gives the shortest text. It drops trailing and leading zeros and the
// sign of zero. Anything not wholly a number gives NaN, including blanks, a bare exponent and the
// text "NaN". Twenty nines exceed the signed 64-bit range, while 9223372036854775807 is exactly
// its maximum.
TEST(Decimal, ParseAndShortestText) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"12.50", "12.5"},
        {"-0.05", "-0.05"},
        {"+7", "7"},
        {"0012", "12"},
        {".5", "0.5"},
        {"3.", "3"},
        {"1e3", "1000"},
        {"2.5E-2", "0.025"},
        {"-0", "0"},
        {"0.000", "0"},
        {"9223372036854775807", "9223372036854775807"},
        {"", "NaN"},
        {"-", "NaN"},
        {"1.2.3", "NaN"},
        {"12a", "NaN"},
        {" 1", "NaN"},
        {"1e", "NaN"},
        {"NaN", "NaN"},
        {"99999999999999999999", "NaN"},
        {"1.50000000000000000000000000000000000000000", "1.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(Decimal::parse(c.in).toString(), c.out);
    }
}

// toString(places) rounds halves away from zero, so 1.005 becomes 1.01 and -2.5 becomes -3. It
// pads with zeros, so 7 becomes 7.000. A negative value that rounds to zero, such as -0.004,
// prints without its sign.
TEST(Decimal, RoundingAndFixedPlaces) {
    struct Case {
        const char* in;
        int places;
        const char* out;
    } cases[] = {
        {"1.005", 2, "1.01"}, {"-1.005", 2, "-1.01"}, {"2.5", 0, "3"},       {"-2.5", 0, "-3"}, {"1.004", 2, "1.00"},
        {"12.5", 2, "12.50"}, {"0.05", 1, "0.1"},     {"-0.004", 2, "0.00"}, {"7", 3, "7.000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(Decimal::parse(c.in).toString(c.places), c.out);
    }
}

TEST(Decimal, ArithmeticIsExact) {
    // This is shorthand for parsing each operand.
    auto d = [](const char* s) { return Decimal::parse(s); };
    // The decimal digits are kept exactly, so 0.1 + 0.2 is exactly 0.3.
    EXPECT_EQ(d("0.1") + d("0.2"), d("0.3"));
    EXPECT_EQ((d("12.34") * d("100")).toInt64(), 1234);
    // A scale of -2 moves the point two places left: 1234 becomes 12.34.
    EXPECT_EQ(d("1234").scaledByPowerOf10(-2).toString(), "12.34");
    EXPECT_EQ(d("10").divided(d("3"), 4).toString(), "3.3333");
    // -0.666... at two places rounds half away from zero to -0.67.
    EXPECT_EQ(d("-2").divided(d("3"), 2).toString(), "-0.67");
    // The quotient is 333333333333333333.33..., and at zero places it keeps its 18 integer digits.
    EXPECT_EQ(d("1").divided(d("0.000000000000000003"), 0).toString(), "333333333333333333");
    EXPECT_TRUE(d("1").divided(d("0.000000000000000003"), 2).isNaN());  // 20 digits do not fit
    EXPECT_TRUE(d("1").divided(d("0"), 2).isNaN());
    EXPECT_EQ(d("5") - d("7.25"), d("-2.25"));
    EXPECT_LT(d("1.99"), d("2"));
    // toInt64 drops the fraction towards zero, so -3.9 becomes -3, not -4.
    EXPECT_EQ(d("-3.9").toInt64(), -3);
    // Results that do not fit are NaN, and NaN spreads and equals nothing.
    Decimal big = d("9223372036854775807");
    EXPECT_TRUE((big + d("1")).isNaN());
    EXPECT_TRUE((big * d("10")).isNaN());
    EXPECT_FALSE(Decimal::notANumber() == Decimal::notANumber());
    // Converting NaN to an integer gives a result that tests as false.
    EXPECT_FALSE(Decimal::notANumber().toInt64());
    EXPECT_TRUE((Decimal::notANumber() + d("1")).isNaN());
    EXPECT_TRUE(Decimal(1, 19).isNaN());
}
