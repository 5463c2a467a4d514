// Single DES (FIPS 46-3) in ECB mode through OpenSSL's low-level DES, the only place
// OpenSSL 3 still offers it without the legacy provider.
#include "sdk/dacoria/TripleDES.h"

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/des.h>

#include <cstring>

namespace dacoria {

std::optional<platform::Bytes> TripleDES::doCipher(platform::ByteView data, std::uint32_t operation, std::uint32_t alg,
                                                   std::uint32_t keySize, platform::ByteView key) {
    if (alg != kAlgorithmDES || keySize != 8 || key.size() < keySize) return std::nullopt;
    if (operation != kEncrypt && operation != kDecrypt) return std::nullopt;
    if (data.size() % 8 != 0) return std::nullopt;
    DES_cblock k;
    std::memcpy(k, key.data(), sizeof k);
    DES_key_schedule schedule;
    DES_set_key_unchecked(&k, &schedule);  // parity bits are ignored, as DES does
    platform::Bytes out(data.size());
    for (std::size_t at = 0; at < data.size(); at += 8) {
        DES_cblock in;
        DES_cblock result;
        std::memcpy(in, data.data() + at, 8);
        DES_ecb_encrypt(&in, &result, &schedule, operation == kEncrypt ? DES_ENCRYPT : DES_DECRYPT);
        std::memcpy(out.data() + at, result, 8);
    }
    OPENSSL_cleanse(&schedule, sizeof schedule);
    OPENSSL_cleanse(k, sizeof k);
    return out;
}

}  // namespace dacoria
