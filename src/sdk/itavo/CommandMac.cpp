/*
 * Computes the 4-byte command MAC with OpenSSL single DES: js_calmac XOR-folds the input into one
 * zero-padded block, and jm_des encrypts it under the key. The key lives in a mutex-guarded
 * global, which f2f_mackey8 copies out and setF2fMacKey replaces; it starts at the test value.
 */
#include "sdk/itavo/CommandMac.h"

#define OPENSSL_SUPPRESS_DEPRECATED  // single DES is only offered through the low-level API
#include <openssl/crypto.h>
#include <openssl/des.h>

#include <cstring>
#include <mutex>

namespace itavo {
namespace {

std::mutex keyMutex;
DesKey currentKey = defaultF2fMacKey();

}  // namespace

DesKey defaultF2fMacKey() { return {'T', 'E', 'S', 'T', 'K', 'E', 'Y', '8'}; }

DesKey f2f_mackey8() {
    std::lock_guard lock(keyMutex);
    return currentKey;
}

void setF2fMacKey(const DesKey& key) {
    std::lock_guard lock(keyMutex);
    currentKey = key;
}

void jm_des(unsigned char* block, const unsigned char* key, int length) {
    if (length <= 0) return;
    DES_cblock k;
    std::memcpy(k, key, sizeof k);
    DES_key_schedule schedule;
    DES_set_key_unchecked(&k, &schedule);  // parity bits are ignored, as DES does
    // Each block is copied out before encryption so that input and output never share memory; a
    // length not divisible by 8 still encrypts a whole last block.
    for (int at = 0; at < length; at += 8) {
        DES_cblock in;
        std::memcpy(in, block + at, 8);
        DES_ecb_encrypt(&in, reinterpret_cast<DES_cblock*>(block + at), &schedule, DES_ENCRYPT);
    }
    OPENSSL_cleanse(&schedule, sizeof schedule);
    OPENSSL_cleanse(k, sizeof k);
}

bool js_calmac(const unsigned char* data, int length, unsigned char* out, const unsigned char* key) {
    // On rejected input `out` is zeroed rather than left holding an earlier MAC.
    if (length < 0 || static_cast<std::size_t>(length) > kMacWorkArea || (length > 0 && data == nullptr)) {
        std::memset(out, 0, 4);
        return false;
    }
    unsigned char accumulator[8] = {};
    for (int at = 0; at < length; at += 8) {
        for (int i = 0; i < 8 && at + i < length; ++i) accumulator[i] ^= data[at + i];  // zero padding
    }
    jm_des(accumulator, key, 8);
    std::memcpy(out, accumulator, 4);
    return true;
}

}  // namespace itavo
