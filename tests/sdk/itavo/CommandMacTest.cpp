/*
 * Checks the command MAC: jm_des against a single-DES known answer, and js_calmac against an
 * OpenSSL reference that XOR-folds the data into one zero-padded 8-byte block, encrypts it once
 * and keeps 4 bytes. It also checks that input beyond kMacWorkArea is refused, and that the MAC
 * key is a shared setting replaced by setF2fMacKey.
 */
#include "sdk/itavo/CommandMac.h"

#include "sdk/itavo/HexCodec.h"

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>

#include <gtest/gtest.h>

#include <random>

namespace itavo {
namespace {

// The published single-DES example: key 133457799BBCDFF1, plaintext 0123456789ABCDEF.
TEST(CommandMac, DesKnownAnswer) {
    Bytes block = hexToBytes("0123456789abcdef");
    const Bytes key = hexToBytes("133457799bbcdff1");
    // jm_des encrypts the 8-byte block in place with the 8-byte key.
    jm_des(block.data(), key.data(), 8);
    EXPECT_EQ(bytesToHex(block), "85e813540f0ab405");

    Bytes wrongKey = key;
    wrongKey[0] ^= 0x02;  // a key bit (not a parity bit) changes the answer
    Bytes again = hexToBytes("0123456789abcdef");
    jm_des(again.data(), wrongKey.data(), 8);
    EXPECT_NE(bytesToHex(again), "85e813540f0ab405");
}

// Reference: XOR the zero-padded blocks, encrypt once with DES-ECB (OpenSSL), keep 4 bytes.
Bytes referenceMac(const Bytes& data, const DesKey& key) {
    DES_cblock acc = {};
    // Byte i lands in lane i % 8, so a short last block is in effect zero-padded; for empty data
    // the accumulator stays all zero.
    for (std::size_t i = 0; i < data.size(); ++i) acc[i % 8] ^= data[i];
    DES_cblock k;
    std::copy(key.begin(), key.end(), k);
    DES_key_schedule ks;
    // The unchecked setter accepts any 8 bytes and ignores parity.
    DES_set_key_unchecked(&k, &ks);
    DES_cblock out;
    DES_ecb_encrypt(&acc, &out, &ks, DES_ENCRYPT);
    return Bytes(out, out + 4);
}

TEST(CommandMac, XorThenEncryptOverWholeBlocks) {
    const DesKey key = defaultF2fMacKey();
    std::mt19937 rng(7);
    for (std::size_t n : {0u, 1u, 8u, 9u, 16u, 255u, 2000u}) {
        SCOPED_TRACE(n);
        Bytes data(n);
        for (auto& b : data) b = static_cast<std::uint8_t>(rng());
        unsigned char mac[4];
        ASSERT_TRUE(js_calmac(data.data(), static_cast<int>(n), mac, key.data()));
        EXPECT_EQ(Bytes(mac, mac + 4), referenceMac(data, key));
    }
    // 9 bytes: block 1 XOR (byte 9, seven zeros).
    Bytes nine = hexToBytes("0102030405060708ff");
    unsigned char mac[4];
    js_calmac(nine.data(), 9, mac, key.data());
    // 0x01 ^ 0xFF gives the FE that starts the folded block.
    EXPECT_EQ(Bytes(mac, mac + 4), referenceMac(hexToBytes("fe02030405060708"), key));
}

TEST(CommandMac, InputBeyondTheWorkAreaIsRefused) {
    Bytes data(kMacWorkArea + 1, 0x5A);
    unsigned char mac[4] = {1, 2, 3, 4};
    EXPECT_FALSE(js_calmac(data.data(), static_cast<int>(data.size()), mac, defaultF2fMacKey().data()));
    // On refusal the 4 output bytes are cleared, overwriting the 1, 2, 3, 4 set above.
    EXPECT_EQ(Bytes(mac, mac + 4), Bytes(4, 0));
}

TEST(CommandMac, TheKeyIsASetting) {
    const DesKey before = f2f_mackey8();
    EXPECT_EQ(before, defaultF2fMacKey());
    setF2fMacKey({1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(f2f_mackey8(), (DesKey{1, 2, 3, 4, 5, 6, 7, 8}));
    // The key is shared by every later test, so it is put back; a failed EXPECT above does not
    // stop this line from running.
    setF2fMacKey(before);
}

}  // namespace
}  // namespace itavo
