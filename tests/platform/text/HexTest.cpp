// Hexadecimal text both ways.
#include <gtest/gtest.h>

#include "platform/text/Hex.h"

using namespace platform;
using namespace platform::text;

TEST(Hex, BytesToText) {
    const Bytes b = {0x0A, 0xFF, 0x00, 0x9c};
    EXPECT_EQ(toHex(b), "0AFF009C");
    EXPECT_EQ(toHex(b, HexCase::lower), "0aff009c");
    EXPECT_EQ(toHex(Bytes{}), "");
}

TEST(Hex, TextToBytes) {
    struct Case {
        const char* in;
        std::optional<Bytes> out;
    } cases[] = {
        {"0aFF10", Bytes{0x0A, 0xFF, 0x10}},
        {"", Bytes{}},
        {"ABC", std::nullopt},   // odd length
        {"0G", std::nullopt},    // not a digit
        {"0 1F", std::nullopt},  // blanks are not skipped
        {"-1", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(fromHex(c.in), c.out);
    }
    // Every byte value survives the round trip in both cases.
    Bytes all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
    EXPECT_EQ(fromHex(toHex(all)), all);
    EXPECT_EQ(fromHex(toHex(all, HexCase::lower)), all);
}
