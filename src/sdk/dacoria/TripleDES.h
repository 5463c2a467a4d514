// The block-cipher wrapper of the driver: DES in ECB mode without padding, through OpenSSL.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/text/Bytes.h"

namespace dacoria {

class TripleDES {
  public:
    enum Operation : std::uint32_t { kEncrypt = 0, kDecrypt = 1 };
    enum Algorithm : std::uint32_t { kAlgorithmDES = 1 };

    // Runs `operation` over `data` with `keySize` bytes of `key`. Only single DES (algorithm
    // 1, key size 8) is offered. Nothing for another algorithm or key size, a key shorter
    // than keySize, or data that is not whole 8-byte blocks (no padding is applied).
    static std::optional<platform::Bytes> doCipher(platform::ByteView data, std::uint32_t operation, std::uint32_t alg,
                                                   std::uint32_t keySize, platform::ByteView key);
};

}  // namespace dacoria
