/*
 * Builds CA public-key pages as hex TLV text and keeps the current two pages behind a mutex. Each
 * page encodes the RID, key index, expiry, modulus, exponent and a SHA-1 check over RID, index,
 * modulus and exponent. The stored pages start as pages built from two generated test keys, and
 * setCaPublicKeys replaces both at once.
 */
#include "sdk/itavo/CaKeys.h"

#include "sdk/itavo/HexCodec.h"

#include <openssl/sha.h>

#include <mutex>

namespace itavo {
namespace {

constexpr std::uint8_t kRid[5] = {0xA0, 0x00, 0x00, 0x03, 0x33};

std::string hex(std::initializer_list<std::uint8_t> bytes) { return bytesToHex(Bytes(bytes)); }

// A modulus-shaped test value: SHA-256 chained over a label, top bit set, odd.
Bytes testModulus(std::uint8_t index, std::size_t size) {
    Bytes out;
    // Only the first byte holds the index. Each round hashes the previous digest in place and
    // appends it, so 176 bytes take 6 rounds of 32 and are then cut to size.
    std::uint8_t block[SHA256_DIGEST_LENGTH] = {index};
    while (out.size() < size) {
        SHA256(block, sizeof block, block);
        out.insert(out.end(), block, block + sizeof block);
    }
    out.resize(size);
    // The top bit keeps the value at its full length, and the low bit makes it odd.
    out.front() |= 0x80;
    out.back() |= 0x01;
    return out;
}

std::mutex keysMutex;
// Starts with the test keys' pages; both are later read and replaced only under keysMutex.
std::array<std::string, 2> pages = {caKeyPage(testCaPublicKeys()[0]), caKeyPage(testCaPublicKeys()[1])};

}  // namespace

std::array<CaPublicKey, 2> testCaPublicKeys() {
    return {CaPublicKey{0x03, "20241231", testModulus(0x03, 176), 0x03},
            CaPublicKey{0x02, "20211231", testModulus(0x02, 144), 0x03}};
}

std::string caKeyPage(const CaPublicKey& key) {
    Bytes hashed(kRid, kRid + sizeof kRid);
    hashed.push_back(key.index);
    hashed.insert(hashed.end(), key.modulus.begin(), key.modulus.end());
    hashed.push_back(key.exponent);
    std::uint8_t check[SHA_DIGEST_LENGTH];
    SHA1(hashed.data(), hashed.size(), check);

    // Lengths above 127 take the two-byte form 81 nn: 176 bytes give "81b0" and 144 give "8190".
    std::string modulusLength = key.modulus.size() > 0x7F ? hex({0x81, static_cast<std::uint8_t>(key.modulus.size())})
                                                          : hex({static_cast<std::uint8_t>(key.modulus.size())});
    return "31" + std::string("9f0605") + bytesToHex(ByteView(kRid)) + "9f2201" + hex({key.index}) + "df0504" +
           key.expiry + "df060101" + "df070101" + "df02" + modulusLength + bytesToHex(key.modulus) + "df0401" +
           hex({key.exponent}) + "df0314" + bytesToHex(ByteView(check, sizeof check));
}

std::array<std::string, 2> caKeyPages() {
    std::lock_guard lock(keysMutex);
    // Returns a copy, so callers hold no reference into the guarded pages.
    return pages;
}

void setCaPublicKeys(const CaPublicKey& page0, const CaPublicKey& page1) {
    std::lock_guard lock(keysMutex);
    pages = {caKeyPage(page0), caKeyPage(page1)};
}

}  // namespace itavo
