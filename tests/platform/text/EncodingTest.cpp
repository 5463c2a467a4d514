// Byte encodings: exact bytes for known texts, and every invalid input gives nothing.
#include <gtest/gtest.h>
#include <unicode/ustring.h>

#include <random>
#include <string>

#include "platform/text/Encoding.h"
#include "platform/text/Hex.h"

using namespace platform;
using namespace platform::text;

namespace {
Bytes hexBytes(const char* hex) { return *fromHex(hex); }
}  // namespace

TEST(Encoding, KnownBytesBothWays) {
    struct Case {
        std::string utf8;
        Encoding encoding;
        const char* hex;
    } cases[] = {
        {"中文", Encoding::gb18030, "D6D0CEC4"},
        {"通用读卡设备", Encoding::gb18030, "CDA8D3C3B6C1BFA8C9E8B1B8"},
        {"€", Encoding::gb18030, "A2E3"},
        {"😀", Encoding::gb18030, "9439FC36"},                      // four-byte form beyond the BMP
        {std::string("AB\0C", 4), Encoding::gb18030, "41420043"},  // zero bytes are kept
        {"café", Encoding::isoLatin1, "636166E9"},
        {"ÿ", Encoding::isoLatin1, "FF"},
        {"Pay 12.50", Encoding::ascii, "5061792031322E3530"},
        {"中", Encoding::utf8, "E4B8AD"},
        {"", Encoding::gb18030, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        auto encoded = encode(c.utf8, c.encoding);
        ASSERT_TRUE(encoded);
        EXPECT_EQ(toHex(*encoded), c.hex);
        EXPECT_EQ(decode(hexBytes(c.hex), c.encoding), c.utf8);
    }
}

TEST(Encoding, InvalidInputGivesNothing) {
    struct Encode {
        std::string utf8;
        Encoding to;
    } encodes[] = {
        {"中", Encoding::isoLatin1},       // not representable
        {"é", Encoding::ascii},            // not representable
        {"\xC3", Encoding::gb18030},       // truncated UTF-8
        {"\xC0\xAF", Encoding::gb18030},   // overlong
        {"\xED\xA0\x80", Encoding::utf8},  // a surrogate
        {"a\xFF", Encoding::ascii},
    };
    for (const auto& c : encodes) {
        SCOPED_TRACE(toHex(c.utf8));
        EXPECT_FALSE(encode(c.utf8, c.to));
    }
    struct Decode {
        const char* hex;
        Encoding from;
    } decodes[] = {
        {"D6", Encoding::gb18030},                                  // lead byte without its trail
        {"FF30", Encoding::gb18030},                                // not a GB18030 sequence
        {"80", Encoding::gb18030},                                  // the one-byte euro of an older code page only
        {"80", Encoding::ascii},     {"F4908080", Encoding::utf8},  // above U+10FFFF
        {"E4B8", Encoding::utf8},
    };
    for (const auto& c : decodes) {
        SCOPED_TRACE(c.hex);
        EXPECT_FALSE(decode(hexBytes(c.hex), c.from));
    }
}

// The check agrees with ICU's conversion on every sequence: malformed ones (overlong, surrogate,
// past U+10FFFF, cut short, stray continuation) at each place of an ASCII run read a word at a time.
TEST(Encoding, Utf8CheckAgreesWithIcuAtEveryPlaceOfARun) {
    auto icuAccepts = [](std::string_view text) {
        int32_t length = 0;
        UErrorCode status = U_ZERO_ERROR;
        u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
        return status == U_BUFFER_OVERFLOW_ERROR || U_SUCCESS(status);
    };
    const std::string pieces[] = {"\xE5\x95\x86", "\xF0\x9F\x98\x80",     "\xC0\xAF",          "\xE0\x80\xAF",
                                  "\xED\xA0\x80", "\xF4\x90\x80\x80",     "\xE4\xB8",          "\x80",
                                  "\xFF",         "\xF8\x88\x80\x80\x80", std::string(1, '\0')};
    for (const auto& piece : pieces) {
        for (std::size_t before = 0; before < 18; ++before) {
            std::string text = std::string(before, 'a') + piece + std::string(17 - before, 'b');
            SCOPED_TRACE(testing::Message() << before << " " << toHex(piece));
            EXPECT_EQ(isValidUtf8(text), icuAccepts(text));
            EXPECT_EQ(isValidUtf8(text.substr(0, before + piece.size())),
                      icuAccepts(text.substr(0, before + piece.size())));
        }
    }
    std::mt19937 random(7);
    for (int i = 0; i < 20'000; ++i) {
        std::string text(random() % 24, '\0');
        for (auto& c : text) c = static_cast<char>(random() % 3 ? 'a' + random() % 26 : 0x80 + random() % 0x80);
        ASSERT_EQ(isValidUtf8(text), icuAccepts(text)) << toHex(text);
    }
}

TEST(Encoding, Utf8ChecksAndCounts) {
    EXPECT_TRUE(isValidUtf8("商户 ok"));
    EXPECT_FALSE(isValidUtf8("\xE4\xB8"));
    EXPECT_EQ(codePointCount("商户😀a"), 4u);
    EXPECT_EQ(utf16Length("商户😀a"), 5u);
    EXPECT_FALSE(codePointCount("\xFF"));
}
