// Byte helpers: packed decimal, hexadecimal texts, integer packing, padding, EBCDIC, the cursor.
#include <gtest/gtest.h>
#include <iconv.h>

#include "sdk/mx/model/NVByteBuffer.h"
#include "sdk/mx/model/NVDump.h"
#include "sdk/mx/model/NVISOUtils.h"
#include "tests/sdk/mx/HexBytes.h"

using namespace mx;
using mx::test::hexBytes;

TEST(ISOUtils, PackedDecimal) {
    // str2bcd packs two digits into each byte. With an odd digit count, padLeft puts the extra
    // zero nibble first ("123" becomes 01 23), and otherwise last (12 30). An empty text gives
    // empty bytes, and any non-digit gives nullopt.
    struct Case {
        const char* digits;
        bool padLeft;
        std::optional<Bytes> out;
    } packs[] = {
        {"12345", true, hexBytes("01 23 45")},
        {"12345", false, hexBytes("12 34 50")},
        {"123", true, hexBytes("01 23")},
        {"123", false, hexBytes("12 30")},
        {"", true, Bytes{}},
        {"12a", true, std::nullopt},
    };
    for (const auto& c : packs) {
        SCOPED_TRACE(c.digits);
        EXPECT_EQ(NVISOUtils::str2bcd(c.digits, c.padLeft), c.out);
    }
    // str2hbcd also accepts hex letters in either case, so "1aF" packs as 01 AF.
    EXPECT_EQ(NVISOUtils::str2hbcd("1aF", true), hexBytes("01 AF"));

    // bcd2str takes a start byte and a digit count, not a byte count. Starting at byte 1 and
    // reading 2 digits of 12 34 gives "34". With padLeft and an odd count, the leading pad nibble
    // is skipped, so 01 23 with 3 digits gives "123". Without padLeft, nibbles above 9 come out as
    // hex letters.
    EXPECT_EQ(NVISOUtils::bcd2str(hexBytes("01 23 45"), 0, 5, true), "12345");
    EXPECT_EQ(NVISOUtils::bcd2str(hexBytes("12 34"), 1, 2, true), "34");
    EXPECT_EQ(NVISOUtils::bcd2str(hexBytes("01 23"), 0, 3, true), "123");
    EXPECT_EQ(NVISOUtils::bcd2str(hexBytes("12 3F"), 0, 4, false), "123F");
    // Four digits need two bytes, but only one is there.
    EXPECT_EQ(NVISOUtils::bcd2str(hexBytes("12"), 0, 4, false), std::nullopt);  // runs past the data

    struct IntCase {
        const char* bytes;
        std::size_t digits;
        std::int64_t value;
    } ints[] = {{"00 12", 4, 12}, {"15 36", 4, 1536}, {"00 00", 4, 0}, {"0A 12", 4, 0}, {"00 6A", 4, 6}, {"", 4, 0}};
    for (const auto& c : ints) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(NVISOUtils::bcdToInt(hexBytes(c.bytes), 0, c.digits, true), c.value);
    }

    // intToBCD zero-pads the decimal digits to the digit count on the side padLeft picks, then
    // packs them. 12 in four digits becomes 00 12 or 12 00. 7 in three digits becomes 007, packed
    // as 00 07. 12345 needs five digits, so it is refused.
    EXPECT_EQ(NVISOUtils::intToBCD(12, 4, true), hexBytes("00 12"));
    EXPECT_EQ(NVISOUtils::intToBCD(12, 4, false), hexBytes("12 00"));
    EXPECT_EQ(NVISOUtils::intToBCD(7, 3, true), hexBytes("00 07"));
    EXPECT_EQ(NVISOUtils::intToBCD(0, 4, true), hexBytes("00 00"));
    EXPECT_EQ(NVISOUtils::intToBCD(1024, 4, true), hexBytes("10 24"));
    EXPECT_EQ(NVISOUtils::intToBCD(12345, 4, true), std::nullopt);
}

TEST(ISOUtils, HexadecimalTexts) {
    // An odd-length text gets a leading zero nibble, so "ABC" becomes 0A BC. Lower case is
    // accepted, and any non-hex character gives nullopt.
    EXPECT_EQ(NVISOUtils::hexStr2Data("ABC"), hexBytes("0A BC"));
    EXPECT_EQ(NVISOUtils::hexStr2Data("e102"), hexBytes("E1 02"));
    EXPECT_EQ(NVISOUtils::hexStr2Data(""), Bytes{});
    EXPECT_EQ(NVISOUtils::hexStr2Data("0G"), std::nullopt);
    // All 256 char values are checked: hexStr2byte returns 255 exactly for those that isxdigit
    // rejects.
    for (int c = 0; c < 256; ++c) {
        char ch = static_cast<char>(c);
        bool isHex = std::isxdigit(static_cast<unsigned char>(ch)) != 0;
        EXPECT_EQ(NVISOUtils::hexStr2byte(ch) != 255, isHex) << c;
    }
    // Byte dumps are upper case with two digits per byte. integerToHexString is lower case with no
    // leading zeros; 40706 is 0x9f02.
    EXPECT_EQ(NVISOUtils::hexStringWithByte(0x0A), "0A");
    EXPECT_EQ(NVISOUtils::hexStringWithData(hexBytes("0A FF")), "0AFF");
    EXPECT_EQ(NVISOUtils::integerToHexString(0), "0");
    EXPECT_EQ(NVISOUtils::integerToHexString(255), "ff");
    EXPECT_EQ(NVISOUtils::integerToHexString(40706), "9f02");
    // The second argument acts as the log2 of the radix. 5 in base 2 is "101", and 35 in base 32
    // is 1×32 + 3, giving "13". A shift of 6 is refused.
    EXPECT_EQ(NVISOUtils::integer2UnsignedString(5, 1), "101");
    EXPECT_EQ(NVISOUtils::integer2UnsignedString(35, 5), "13");
    EXPECT_EQ(NVISOUtils::integer2UnsignedString(5, 6), std::nullopt);

    // hexDumpWithBytes clips offset plus length to the data, so offset 1 with length 5 dumps only
    // FF.
    EXPECT_EQ(NVDump::hexDumpWithBytes(hexBytes("0A FF"), 0, 2), "0AFF");
    EXPECT_EQ(NVDump::hexDumpWithBytes(hexBytes("0A FF"), 0, 0), "");
    EXPECT_EQ(NVDump::hexDumpWithBytes(hexBytes("0A FF"), 1, 5), "FF");
    EXPECT_EQ(NVDump::hexDumpWithData(Bytes{}), "");
}

TEST(ISOUtils, IntegersInBytes) {
    // The three-argument form keeps the low n bytes in the order chosen: -1 gives FF FF, and
    // 0xDF01 in three bytes gives 00 DF 01. More than four bytes is refused. The two-argument form
    // uses the fewest bytes that hold the value and refuses negative values.
    EXPECT_EQ(NVISOUtils::packIntToBytes(258, 2, true), hexBytes("01 02"));
    EXPECT_EQ(NVISOUtils::packIntToBytes(258, 2, false), hexBytes("02 01"));
    EXPECT_EQ(NVISOUtils::packIntToBytes(-1, 2, true), hexBytes("FF FF"));
    EXPECT_EQ(NVISOUtils::packIntToBytes(0xDF01, 3, true), hexBytes("00 DF 01"));
    EXPECT_EQ(NVISOUtils::packIntToBytes(1, 5, true), std::nullopt);
    EXPECT_EQ(NVISOUtils::packIntToBytes(256, true), hexBytes("01 00"));
    EXPECT_EQ(NVISOUtils::packIntToBytes(0, true), hexBytes("00"));
    EXPECT_EQ(NVISOUtils::packIntToBytes(0x1000000, true), hexBytes("01 00 00 00"));
    EXPECT_EQ(NVISOUtils::packIntToBytes(-5, true), std::nullopt);

    // Four bytes are read as a signed int, so 80 00 00 00 is INT32_MIN. Little-endian 01 02 is
    // 0x0201, which is 513. A length of 0 gives 0, and a length over four gives -1.
    EXPECT_EQ(NVISOUtils::unPackIntFromBytes(hexBytes("80 00 00 00"), 0, 4, true), INT32_MIN);
    EXPECT_EQ(NVISOUtils::unPackIntFromBytes(hexBytes("01 02"), 0, 2, false), 513);
    EXPECT_EQ(NVISOUtils::unPackIntFromBytes(hexBytes("01 02"), 0, 0, true), 0);
    EXPECT_EQ(NVISOUtils::unPackIntFromBytes(hexBytes("01 02 03 04 05"), 0, 5, true), -1);
    EXPECT_EQ(NVISOUtils::unPackIntFromBytes(hexBytes("01"), 0, 4, true), 1);  // only the bytes that are there
}

TEST(ISOUtils, PaddingOfTexts) {
    // padleft trims surrounding spaces before padding, so " 7 " becomes "007". A text longer than
    // the width gives nullopt. Width is counted in UTF-16 units, so "中文" is two units and gets one
    // '0'.
    EXPECT_EQ(NVISOUtils::padleft(" 7 ", 3, '0'), "007");
    EXPECT_EQ(NVISOUtils::padright("7", 3, ' '), "7  ");
    EXPECT_EQ(NVISOUtils::padleft("1234", 3, '0'), std::nullopt);
    EXPECT_EQ(NVISOUtils::padleft("中文", 3, '0'), "0中文");  // counted in UTF-16 units
    EXPECT_EQ(NVISOUtils::zeropadWithString("12", 4), "0012");
    // zeropadWithLong keeps only the last digits when the number is too long: 123456 at width 4
    // gives "3456". strpadWithString returns longer texts uncut.
    EXPECT_EQ(NVISOUtils::zeropadWithLong(123456, 4), "3456");
    EXPECT_EQ(NVISOUtils::zeropadWithLong(5, 3), "005");
    EXPECT_EQ(NVISOUtils::zeropadWithLong(0, 2), "00");
    EXPECT_EQ(NVISOUtils::strpadWithString("ab", 4), "ab  ");
    EXPECT_EQ(NVISOUtils::strpadWithString("abcde", 4), "abcde");
    EXPECT_EQ(NVISOUtils::zeropadRightWithString("1", 3), "100");
    // Stripping keeps one pad character when the text is all pad, so "000" gives "0". An empty
    // text stays empty.
    EXPECT_EQ(NVISOUtils::unpadStringLeft("0005", '0'), "5");
    EXPECT_EQ(NVISOUtils::unpadStringLeft("000", '0'), "0");
    EXPECT_EQ(NVISOUtils::unpadStringRight("5000", '0'), "5");
    EXPECT_EQ(NVISOUtils::unpadStringRight("000", '0'), "0");
    EXPECT_EQ(NVISOUtils::unpadStringRight("", '0'), "");
    // trim removes inner spaces as well as the outer ones.
    EXPECT_EQ(NVISOUtils::trim(" a b "), "ab");
}

TEST(ISOUtils, PaddingOfBytes) {
    // Byte padding fills up to the length and returns longer input whole. unpadRight and unpadLeft
    // answer nullopt when the input is empty or is all pad bytes.
    EXPECT_EQ(NVISOUtils::padLeft(hexBytes("AB CD"), 4, 0xFF), hexBytes("FF FF AB CD"));
    EXPECT_EQ(NVISOUtils::padRight(hexBytes("AB CD"), 4, 0xFF), hexBytes("AB CD FF FF"));
    EXPECT_EQ(NVISOUtils::padLeft(hexBytes("AB CD EF"), 2, 0xFF), hexBytes("AB CD EF"));
    EXPECT_EQ(NVISOUtils::padRight(Bytes{}, 3, 0x46), hexBytes("46 46 46"));
    EXPECT_EQ(NVISOUtils::unpadRight(hexBytes("31 32 46 46"), 0x46), hexBytes("31 32"));
    EXPECT_EQ(NVISOUtils::unpadRight(hexBytes("46 46"), 0x46), std::nullopt);
    EXPECT_EQ(NVISOUtils::unpadLeft(hexBytes("00 00 12"), 0x00), hexBytes("12"));
    EXPECT_EQ(NVISOUtils::unpadLeft(Bytes{}, 0x00), std::nullopt);
}

// The tables are code page 1047 as the system's iconv knows it, with NL and LF swapped
// (EBCDIC 15 ↔ 0A and 25 ↔ 85), and each is the other's inverse.
TEST(ISOUtils, EbcdicTables) {
    iconv_t cd = iconv_open("ISO-8859-1", "IBM1047");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    for (int e = 0; e < 256; ++e) {
        char in = static_cast<char>(e);
        char out = 0;
        char* inp = &in;
        char* outp = &out;
        std::size_t inLeft = 1;
        std::size_t outLeft = 1;
        ASSERT_NE(iconv(cd, &inp, &inLeft, &outp, &outLeft), static_cast<std::size_t>(-1)) << e;
        auto expected = static_cast<std::uint8_t>(out);
        if (e == 0x15) expected = 0x0A;
        if (e == 0x25) expected = 0x85;
        EXPECT_EQ(NVISOUtils::EBCDIC2ASCII[e], expected) << "EBCDIC " << e;
        EXPECT_EQ(NVISOUtils::ASCII2EBCDIC[NVISOUtils::EBCDIC2ASCII[e]], e) << "EBCDIC " << e;
    }
    iconv_close(cd);

    // asciiToEbcdic gives empty bytes for any text with a non-ASCII character, such as "é".
    EXPECT_EQ(NVISOUtils::asciiToEbcdic("AZ09 "), hexBytes("C1 E9 F0 F9 40"));
    EXPECT_EQ(NVISOUtils::asciiToEbcdic("é"), Bytes{});
    EXPECT_EQ(NVISOUtils::ebcdicToAscii(hexBytes("C1 E9 F0 F9 40")), "AZ09 ");
    EXPECT_EQ(NVISOUtils::ebcdicToAscii(hexBytes("15")), "\n");
    EXPECT_EQ(NVISOUtils::ebcdicToAscii(hexBytes("25")), std::nullopt);  // 85 alone is not UTF-8
    // ebcdicToAsciiBytes clips offset 1 plus length 5 to the data, converting only C2 C3.
    EXPECT_EQ(NVISOUtils::ebcdicToAsciiBytes(hexBytes("C1 C2 C3"), 1, 5), hexBytes("42 43"));
}

TEST(ISOUtils, BitsAndSets) {
    // Bits are numbered 1 to 8, with bit 8 as the top bit 0x80. Bits 0 and 9 are outside that
    // range and give nullopt.
    EXPECT_EQ(NVISOUtils::isBitSet(0x80, 8), true);
    EXPECT_EQ(NVISOUtils::isBitSet(0x80, 1), false);
    EXPECT_EQ(NVISOUtils::isBitSet(0x80, 9), std::nullopt);
    EXPECT_EQ(NVISOUtils::isBitSet(0x80, 0), std::nullopt);
    EXPECT_EQ(NVISOUtils::fillWithByte(0x46, 3), hexBytes("46 46 46"));
    // Duplicate values collapse in the set.
    EXPECT_EQ(NVISOUtils::initWithUIntegers({4, 0, 4}), (std::set<std::uint32_t>{0, 4}));
}

// Reads advance the position and fail past the limit. A failed read returns nullopt, sets failed()
// and records in failedAt() the position where the read started. After the first failure, every
// later read fails too. setLimit clamps to the data size, so 99 becomes 3.
TEST(ByteBuffer, ReadsStopAtTheLimit) {
    const Bytes data = hexBytes("01 02 03");
    auto buffer = NVByteBuffer::wrapWithData(data);
    EXPECT_EQ(buffer.get(), 0x01);
    auto two = buffer.get(2);
    ASSERT_TRUE(two);
    EXPECT_EQ(Bytes(two->begin(), two->end()), hexBytes("02 03"));
    EXPECT_FALSE(buffer.hasRemaining());
    EXPECT_FALSE(buffer.failed());

    EXPECT_EQ(buffer.get(), std::nullopt);
    EXPECT_TRUE(buffer.failed());
    EXPECT_EQ(buffer.failedAt(), 3u);

    auto again = NVByteBuffer::wrapWithData(data);
    again.setLimit(2);
    EXPECT_EQ(again.get(3), std::nullopt);  // past the limit, inside the data
    EXPECT_EQ(again.failedAt(), 0u);
    EXPECT_EQ(again.get(), std::nullopt);  // nothing more after the first failure
    again.setLimit(99);
    EXPECT_EQ(again.limit(), 3u);
}
