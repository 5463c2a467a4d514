/*
 * Checks the hex codec: HexToBin reports its byte count through the global boutlen, BinToHex
 * writes lower-case hex from an offset and a count, and both cut over-long input to fixed buffers,
 * with separate limits for the fskcommon versions.
 */
#include "sdk/itavo/HexCodec.h"

#include <gtest/gtest.h>

#include <string>

namespace itavo {
namespace {

TEST(HexCodec, HexToBinTakesPairsAndIgnoresAnOddLastCharacter) {
    const unsigned char* b = HexToBin("0aFF");
    EXPECT_EQ(boutlen, 2);
    EXPECT_EQ(b[0], 0x0A);
    EXPECT_EQ(b[1], 0xFF);

    // Three characters make one full pair, and the lone c is dropped.
    b = HexToBin("abc");
    EXPECT_EQ(boutlen, 1);
    EXPECT_EQ(b[0], 0xAB);
}

TEST(HexCodec, ANonDigitKeepsTheNibbleOfThePreviousPair) {
    // "g" in the first pair: nibble 0; "zz" after 5A: both nibbles stay 5 and A.
    EXPECT_EQ(hexToBytes("g15azz"), (Bytes{0x01, 0x5A, 0x5A}));
}

TEST(HexCodec, BinToHexIsLowerCaseAndHonoursTheOffset) {
    const unsigned char bytes[] = {0x00, 0x0A, 0xFF};
    // Offset 1 and count 2 select the bytes 0x0A and 0xFF.
    EXPECT_STREQ(BinToHex(bytes, 1, 2), "0aff");
    EXPECT_EQ(bytesToHex(Bytes{0xDE, 0xAD}), "dead");
}

TEST(HexCodec, OverLongInputIsCutToTheBuffers) {
    std::string text(2 * kHexBinCapacity + 10, 'f');
    HexToBin(text.c_str());
    EXPECT_EQ(boutlen, static_cast<int>(kHexBinCapacity));

    std::string big(3000, '\x11');
    const char* hex = BinToHex(reinterpret_cast<const unsigned char*>(big.data()), 0, static_cast<int>(big.size()));
    // The output stops after 2047 bytes, or 4094 characters, although 3000 bytes were given.
    EXPECT_EQ(std::string(hex).size(), 2u * 2047);

    fskcommon::HexToBin(std::string(2000, '1').c_str());
    EXPECT_EQ(fskcommon::boutlen, static_cast<int>(kFskBinCapacity));
    EXPECT_EQ(std::string(fskcommon::BinToHex(reinterpret_cast<const unsigned char*>(big.data()), 0, 3000)).size(),
              2u * 2049);
}

}  // namespace
}  // namespace itavo
