// The emulated reader's cryptography against published vectors: DES (FIPS 81), the CBC-MAC of
// FIPS 113 / ANSI X9.9, the retail MAC of ANSI X9.19, and the format-0 PIN block of ISO 9564-1.
#include <gtest/gtest.h>

#include "sim/readers/mx/MxCrypto.h"
#include "tests/sdk/mx/HexBytes.h"

using mx::test::hexBytes;
using sim::Bytes;
using sim::ByteView;
namespace c = sim::mxcrypto;

namespace {
Bytes ascii(std::string_view s) { return Bytes(s.begin(), s.end()); }
}  // namespace

TEST(MxCrypto, DesAsTripleDes) {
    // FIPS 81, appendix B: "Now is t" under 0123456789ABCDEF, ECB and CBC.
    const Bytes key = hexBytes("01 23 45 67 89 AB CD EF");
    const Bytes iv = hexBytes("12 34 56 78 90 AB CD EF");
    const Bytes text = ascii("Now is the time for all ");
    EXPECT_EQ(c::ecb(key, text, true),
              hexBytes("3F A4 0E 8A 98 4D 48 15 6A 27 17 87 AB 88 83 F9 89 3D 51 EC 4B 56 3B 53"));
    EXPECT_EQ(c::cbc(key, iv, text, true),
              hexBytes("E5 C7 CD DE 87 2B F2 7C 43 E9 34 00 8C 38 9C 0F 68 37 88 49 9A 7C 05 F6"));
    EXPECT_EQ(c::cbc(key, iv, *c::cbc(key, iv, text, true), false), text);
    // A double-length key is K1|K2|K1; one with K1 = K2 is single DES again.
    Bytes doubled = key;
    doubled.insert(doubled.end(), key.begin(), key.end());
    EXPECT_EQ(c::ecb(doubled, text, true), c::ecb(key, text, true));
    EXPECT_EQ(c::checkValue(key), c::ecb(key, Bytes(8, 0), true));

    EXPECT_EQ(c::ecb(key, Bytes(7, 0), true), std::nullopt);               // not whole blocks
    EXPECT_EQ(c::ecb(Bytes(9, 1), Bytes(8, 0), true), std::nullopt);       // not a key
    EXPECT_EQ(c::cbc(key, Bytes(7, 0), Bytes(8, 0), true), std::nullopt);  // not an initial value
}

TEST(MxCrypto, Macs) {
    // FIPS 113 / ANSI X9.9: "7654321 Now is the time for " with zero padding.
    const Bytes key = hexBytes("01 23 45 67 89 AB CD EF");
    const Bytes data = ascii("7654321 Now is the time for ");
    EXPECT_EQ(c::mac(key, 0x00, data), hexBytes("F1 D3 0F 68 49 31 2C A4"));
    // ANSI X9.19 retail MAC over "Now is the time for all ".
    const Bytes retailKey = hexBytes("01 23 45 67 89 AB CD EF FE DC BA 98 76 54 32 10");
    EXPECT_EQ(c::mac(retailKey, 0x01, ascii("Now is the time for all ")), hexBytes("A1 C7 2E 74 EA 3F A9 B6"));

    // Fed in pieces as a chain of commands brings it, every algorithm gives the one-shot MAC.
    Bytes longData(1025);
    for (std::size_t i = 0; i < longData.size(); ++i) longData[i] = static_cast<std::uint8_t>(i * 7);
    for (std::uint8_t algorithm : {0x00, 0x01, 0x02, 0x03, 0x10}) {
        SCOPED_TRACE(algorithm);
        c::MacChain chain(retailKey, algorithm);
        EXPECT_TRUE(chain.update(ByteView(longData).subspan(0, 512)));
        EXPECT_TRUE(chain.update(ByteView(longData).subspan(512, 512)));
        EXPECT_TRUE(chain.update(ByteView(longData).subspan(1024)));
        EXPECT_EQ(chain.finish(), c::mac(retailKey, algorithm, longData));
    }
    c::MacChain outOfStep(retailKey, 0x01);
    EXPECT_TRUE(outOfStep.update(Bytes(5, 1)));
    EXPECT_FALSE(outOfStep.update(Bytes(8, 1)));  // a piece after a partial one
    EXPECT_EQ(outOfStep.finish(), std::nullopt);
    EXPECT_EQ(c::mac(retailKey, 0x01, Bytes{}), c::mac(retailKey, 0x01, Bytes(8, 0)));
}

TEST(MxCrypto, PinBlockFormat0) {
    // ISO 9564-1 format 0: PIN 1234 with account 43219876543210987.
    EXPECT_EQ(c::pinBlockFormat0("1234", "43219876543210987"), hexBytes("04 12 AC 89 AB CD EF 67"));
    EXPECT_EQ(c::pinFromBlockFormat0(hexBytes("04 12 AC 89 AB CD EF 67"), "43219876543210987"), "1234");
    EXPECT_EQ(c::pinBlockFormat0("123456", ""), hexBytes("06 12 34 56 FF FF FF FF"));
    EXPECT_EQ(c::pinFromBlockFormat0(hexBytes("06 12 34 56 FF FF FF FF"), ""), "123456");
    EXPECT_EQ(c::pinBlockFormat0("123", ""), std::nullopt);
    EXPECT_EQ(c::pinBlockFormat0("12a4", ""), std::nullopt);
    EXPECT_EQ(c::pinFromBlockFormat0(hexBytes("04 12 34 FF FF FF FF FE"), ""), std::nullopt);
}
