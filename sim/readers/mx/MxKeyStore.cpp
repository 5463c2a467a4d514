/*
 * Holds the emulated reader's keys in the clear, decrypting each incoming key under the key one
 * level above it: kek_ for master keys, kek_ or a stored master or main key for main keys, and a
 * main key for working keys. Every load and lookup runs under mutex_. Replaced keys and keys still
 * held at destruction are overwritten with OPENSSL_cleanse first. nextKsn steps the counter kept
 * inside ksn_.
 */
#include "sim/readers/mx/MxKeyStore.h"

#include <openssl/crypto.h>

#include "sim/readers/mx/MxCrypto.h"

namespace sim {

namespace {

void wipe(Bytes& bytes) {
    if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
}

// An absent expected value matches; a supplied one must be a prefix of the computed check value,
// so one longer than it fails.
bool checkMatches(const Bytes& computed, const std::optional<Bytes>& expected) {
    if (!expected) return true;
    return expected->size() <= computed.size() && std::equal(expected->begin(), expected->end(), computed.begin());
}

}  // namespace

// resize pads a short KSN with zero bytes or truncates a long one, so nextKsn can always index
// bytes 7 to 9.
MxKeyStore::MxKeyStore(Bytes kek, Bytes ksn) : kek_(std::move(kek)), ksn_(std::move(ksn)) { ksn_.resize(10, 0x00); }

MxKeyStore::~MxKeyStore() {
    wipe(kek_);
    for (auto& [index, key] : mainKeys_) wipe(key);
    for (auto& [index, entry] : workingKeys_) wipe(entry.second);
}

std::optional<Bytes> MxKeyStore::decryptKey(const Bytes& under, ByteView cipher) const {
    auto key = mxcrypto::ecb(under, cipher, false);
    // A decryption that fails, or whose result mxcrypto::isKey rejects, yields nothing, which
    // callers report as 03.
    if (!key || !mxcrypto::isKey(*key)) return std::nullopt;
    return key;
}

MxKeyStore::Load MxKeyStore::loadMaster(std::int32_t index, ByteView cipher) {
    std::lock_guard lock(mutex_);
    auto key = decryptKey(kek_, cipher);
    if (!key) return {kMxKeyBadKey, {}};
    Bytes check = mxcrypto::checkValue(*key);
    // Master keys skip any check-value comparison; only the first 6 bytes are returned.
    check.resize(6);
    // Wiping before the move-assignment keeps the replaced key's bytes out of released memory;
    // operator[] creates an empty entry if none existed, which wipe skips.
    wipe(mainKeys_[index]);
    mainKeys_[index] = std::move(*key);
    return {kMxKeyOk, check};
}

MxKeyStore::Load MxKeyStore::loadMain(std::int32_t index, ByteView cipher, std::int32_t transportIndex,
                                      std::optional<Bytes> expectedCheckValue) {
    std::lock_guard lock(mutex_);
    const Bytes* under = &kek_;
    // Transport index 0 means decrypting under kek_.
    if (transportIndex != 0) {
        auto it = mainKeys_.find(transportIndex);
        if (it == mainKeys_.end()) return {kMxKeyNoKey, {}};
        under = &it->second;
    }
    auto key = decryptKey(*under, cipher);
    if (!key) return {kMxKeyBadKey, {}};
    Bytes check = mxcrypto::checkValue(*key);
    check.resize(6);
    if (!checkMatches(check, expectedCheckValue)) {
        // A key that fails the check is wiped and not stored, so the slot keeps its previous key.
        wipe(*key);
        return {kMxKeyCheckFailed, {}};
    }
    wipe(mainKeys_[index]);
    mainKeys_[index] = std::move(*key);
    return {kMxKeyOk, check};
}

MxKeyStore::Load MxKeyStore::loadWorking(std::int32_t type, std::int32_t mainIndex, std::int32_t workingIndex,
                                         ByteView cipher, std::optional<Bytes> expectedCheckValue) {
    std::lock_guard lock(mutex_);
    auto main = mainKeys_.find(mainIndex);
    if (main == mainKeys_.end()) return {kMxKeyNoKey, {}};
    auto key = decryptKey(main->second, cipher);
    if (!key) return {kMxKeyBadKey, {}};
    // Working keys report all 8 bytes of the check value.
    Bytes check = mxcrypto::checkValue(*key);
    if (!checkMatches(check, expectedCheckValue)) {
        wipe(*key);
        return {kMxKeyCheckFailed, {}};
    }
    auto& slot = workingKeys_[workingIndex];
    wipe(slot.second);
    slot = {type, std::move(*key)};
    return {kMxKeyOk, check};
}

std::optional<Bytes> MxKeyStore::commandKey(std::int32_t index, ByteView outsideCipher) const {
    // Returns before taking the lock because workingKey locks mutex_ itself, and std::mutex is not
    // recursive.
    if (outsideCipher.empty()) return workingKey(index);
    std::lock_guard lock(mutex_);
    auto main = mainKeys_.find(index);
    if (main == mainKeys_.end()) return std::nullopt;
    return decryptKey(main->second, outsideCipher);
}

std::optional<Bytes> MxKeyStore::workingKey(std::int32_t index) const {
    std::lock_guard lock(mutex_);
    auto it = workingKeys_.find(index);
    if (it == workingKeys_.end()) return std::nullopt;
    return it->second.second;
}

std::optional<Bytes> MxKeyStore::mainKey(std::int32_t index) const {
    std::lock_guard lock(mutex_);
    auto it = mainKeys_.find(index);
    if (it == mainKeys_.end()) return std::nullopt;
    return it->second;
}

Bytes MxKeyStore::nextKsn() {
    std::lock_guard lock(mutex_);
    // The counter: the low 21 bits of the last three bytes.
    std::uint32_t counter = (static_cast<std::uint32_t>(ksn_[7] & 0x1F) << 16) | (ksn_[8] << 8) | ksn_[9];
    // Example: bytes 7 to 9 of E0 00 FF hold counter 0xFF, which becomes 0x100 and writes E0 01
    // 00; the top three bits of byte 7 are kept, so FF FF FF wraps to E0 00 00.
    counter = (counter + 1) & 0x1FFFFF;
    ksn_[7] = static_cast<std::uint8_t>((ksn_[7] & 0xE0) | (counter >> 16));
    ksn_[8] = static_cast<std::uint8_t>(counter >> 8);
    ksn_[9] = static_cast<std::uint8_t>(counter);
    // Returns a copy of the full 10 bytes after stepping, so the first call already yields the
    // initial counter plus one.
    return ksn_;
}

}  // namespace sim
