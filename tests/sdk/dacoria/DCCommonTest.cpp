/*
 * Unit checks of the DCCommon helpers the command layer relies on: the frame check byte, hex and
 * character-code conversions with their size limits, TLV parsing of answers, 64-bit bitmaps,
 * single DES against known answers, and reading files from the sandbox documents folder. Each test
 * feeds good input, empty input and input just past a limit, and expects bad input to be refused.
 */
#include "sdk/dacoria/DCCommon.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "DacoriaTestSupport.h"
#include "platform/log/Capture.h"
#include "platform/store/Sandbox.h"
#include "sdk/dacoria/TripleDES.h"

namespace dacoria {
namespace {

using test::hex;

TEST(DCCommonTest, CheckByteCoversTheLengthThroughTheLastDataByte) {
    const Bytes frame = hex("4C 4B 00 02 4F 00 03");
    // With a length of 7, the XOR covers indexes 2 through 5 and leaves out the 03 at index 6.
    EXPECT_EQ(DCCommon::LRC_Check(frame, 7), 0x4D);  // 00 ^ 02 ^ 4F ^ 00
    // Up to 3 bytes, the covered range is empty, so the result is 0.
    for (std::uint32_t n : {0u, 1u, 2u, 3u}) EXPECT_EQ(DCCommon::LRC_Check(frame, n), 0);
    // A length past the end gives the same result as 8, one past the end.
    EXPECT_EQ(DCCommon::LRC_Check(frame, 70), DCCommon::LRC_Check(frame, 8));  // never past the bytes given
}

TEST(DCCommonTest, HexadecimalTextsWithTheReadersDigitRule) {
    // An odd number of digits gets a leading 0, so "ABC" becomes 0A BC. Lowercase digits are
    // accepted.
    EXPECT_EQ(DCCommon::getHexBytes("ABC"), hex("0A BC"));
    EXPECT_EQ(DCCommon::getHexBytes("abc"), hex("0A BC"));
    EXPECT_EQ(DCCommon::getHexBytes(""), Bytes{});
    // 2048 digits, which make 1024 bytes, is the limit. One digit more is refused.
    EXPECT_EQ(DCCommon::getHexBytes(std::string(2048, 'F'))->size(), 1024u);
    EXPECT_FALSE(DCCommon::getHexBytes(std::string(2049, 'F')));
    EXPECT_EQ(DCCommon::bytess(hex("0A BC")), "0abc");
    EXPECT_EQ(DCCommon::bytess({}), "");
    // ToHex reads the text as a hex number and gives 0 for an empty text.
    EXPECT_EQ(DCCommon::ToHex("7"), 7);
    EXPECT_EQ(DCCommon::ToHex("FF"), 255);
    EXPECT_EQ(DCCommon::ToHex("ff"), 255);
    EXPECT_EQ(DCCommon::ToHex(""), 0);
    EXPECT_EQ(getHexChar(u'a'), 10);
    EXPECT_EQ(getHexChar(u'G'), -1);
}

TEST(DCCommonTest, CharacterTexts) {
    EXPECT_EQ(DCCommon::getAscllFromString("AB"), "4142");
    EXPECT_EQ(DCCommon::getAscllFromString("6222"), "36323232");
    EXPECT_EQ(DCCommon::getAscllFromString(""), "");
    // Each character becomes two hex digits, so 1000 characters, the largest accepted input, give
    // 2000.
    EXPECT_EQ(DCCommon::getAscllFromString(std::string(1000, 'x'))->size(), 2000u);
    EXPECT_EQ(DCCommon::getHexFromAscll("é"), Bytes{0xE9});  // the low 8 bits of the code unit
    {
        platform::log::Capture capture;
        EXPECT_FALSE(DCCommon::getAscllFromString(std::string(1001, '6')));
        EXPECT_TRUE(capture.contains("Convert Hex String error"));
    }
    EXPECT_EQ(DCCommon::getStringFromAscll("4142"), "AB");
    // An odd number of digits is refused, and so are 1002 digits.
    EXPECT_FALSE(DCCommon::getStringFromAscll("414"));
    EXPECT_FALSE(DCCommon::getStringFromAscll(std::string(1002, '4')));
    EXPECT_EQ(DCCommon::stringFromHexString("414243004445"), "ABC");  // up to the first zero byte
    EXPECT_FALSE(DCCommon::stringFromHexString("C328"));              // not UTF-8
}

TEST(DCCommonTest, TlvElementsOfAnAnswer) {
    // Tags are named in hex without leading zeros ("1", "A"). 9F starts a two-byte tag, and 81
    // says the length is in the next byte.
    EXPECT_EQ(DCCommon::ResolveTLV(hex("01 01 02 9F 26 02 AB CD 0A 81 01 FF")),
              (Dictionary{{"1", "02"}, {"9F26", "ABCD"}, {"A", "FF"}}));
    EXPECT_EQ(DCCommon::ResolveTLV(hex("01 00 01 01 07")), (Dictionary{{"1", "07"}}));  // a later tag replaces
    // An element that runs past the end ends the reading; those before it stay.
    struct Case {
        const char* bytes;
        Dictionary expected;
    };
    // Each case stops partway through an element: a short value, a lone 9F, a tag with no length,
    // an 81 with nothing after it, or a length of 255 with only one byte left.
    const Case cases[] = {
        {"01 01 02 07 05 31 32", {{"1", "02"}}},
        {"01 01 02 9F", {{"1", "02"}}},
        {"01 01 02 9F 26", {{"1", "02"}}},
        {"01 01 02 0A 81", {{"1", "02"}}},
        {"0A 81 FF 00", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(DCCommon::ResolveTLV(hex(c.bytes)), c.expected);
    }
}

TEST(DCCommonTest, Bitmaps) {
    // Bit n (1 to 64) is counted from the high bit of the first byte. 0 and 65 are outside that
    // range and are dropped, so {2, 64} gives 40 ... 01.
    EXPECT_EQ(DCCommon::bytearrFromArray({2, 64}), hex("40 00 00 00 00 00 00 01"));
    EXPECT_EQ(DCCommon::bytearrFromArray({1, 8, 9, 0, 65}), hex("81 80 00 00 00 00 00 00"));
    // Each byte is printed as eight binary digits followed by a newline.
    EXPECT_EQ(DCCommon::bytearrToStr(hex("81")), "10000001\n");
}

// FIPS 46 known answers.
TEST(DCCommonTest, SingleDesUnderTheFirstEightKeyBytes) {
    struct Case {
        const char* key;
        Bytes plain;
        Bytes cipher;
    };
    // Only the first eight key bytes are used, so the 16-byte key in the third case gives the same
    // cipher as the first.
    const Case cases[] = {
        {"133457799BBCDFF1", hex("01 23 45 67 89 AB CD EF"), hex("85 E8 13 54 0F 0A B4 05")},
        {"0123456789ABCDEF", test::ascii("Now is t"), hex("3F A4 0E 8A 98 4D 48 15")},
        {"133457799BBCDFF10011223344556677", hex("01 23 45 67 89 AB CD EF"), hex("85 E8 13 54 0F 0A B4 05")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(DCCommon::encrypt(c.plain, c.key), c.cipher);
        EXPECT_EQ(DCCommon::decrypt(c.cipher, c.key), c.plain);
    }
    const Bytes block = hex("01 23 45 67 89 AB CD EF");
    EXPECT_FALSE(DCCommon::encrypt(block, "1334577"));                     // fewer than 8 characters
    EXPECT_FALSE(DCCommon::encrypt(block, "133457799BBC"));                // fewer than 8 key bytes
    EXPECT_FALSE(DCCommon::encrypt(hex("01 02 03"), "133457799BBCDFF1"));  // not whole blocks
    // doCipher with a mode value of 2 is refused.
    EXPECT_FALSE(TripleDES::doCipher(block, TripleDES::kEncrypt, 2, 8, hex("133457799BBCDFF1")));
}

TEST(DCCommonTest, FilesOfTheDocumentsFolder) {
    platform::store::ScopedSandbox sandbox;
    std::ofstream(platform::store::Sandbox::current()->documents() / "keys.plist") << "abc";
    EXPECT_EQ(DCCommon::plistReadStr("keys.plist"), test::ascii("abc"));
    EXPECT_FALSE(DCCommon::plistReadStr("missing.plist"));
    // A path that climbs out of the documents folder is refused.
    EXPECT_FALSE(DCCommon::plistReadStr("../Library/keys.plist"));
}

}  // namespace
}  // namespace dacoria
