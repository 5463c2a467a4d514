// Numbers at the start of texts.
#include <gtest/gtest.h>

#include <climits>

#include "platform/text/LeadingNumber.h"

using namespace platform::text;

// leadingInteger skips leading whitespace and takes a sign only when digits follow it directly. It
// stops at the first non-digit, so "0x1F" gives 0. Overflow saturates at LLONG_MAX or LLONG_MIN,
// and text without digits gives an empty result.
TEST(LeadingNumber, Integers) {
    struct Case {
        const char* in;
        std::optional<long long> out;
    } cases[] = {
        {"42", 42},
        {"000042", 42},
        {" \t\n-7x", -7},
        {"+15 yuan", 15},
        {"12.9", 12},
        {"9223372036854775807", LLONG_MAX},
        {"99999999999999999999999", LLONG_MAX},  // saturates
        {"-9223372036854775808", LLONG_MIN},
        {"-99999999999999999999999", LLONG_MIN},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"x1", std::nullopt},
        {"- 1", std::nullopt},  // no blank between sign and digits
        {"0x1F", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(leadingInteger(c.in), c.out) << c.in;
}

// leadingDecimal accepts a leading point and an exponent. It rejects "inf", "nan" and 1e999, which
// is too large for a double. It reads no hex, so "0x10" is just 0 followed by text.
TEST(LeadingNumber, Decimals) {
    struct Case {
        const char* in;
        std::optional<double> out;
    } cases[] = {
        {"12.5", 12.5},
        {" 3e2 yuan", 300.0},
        {".5", 0.5},
        {"-1.25x", -1.25},
        {"7", 7.0},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"1e999", std::nullopt},
        {"0x10", 0.0},  // the decimal 0, then text
    };
    for (const auto& c : cases) EXPECT_EQ(leadingDecimal(c.in), c.out) << c.in;
}
