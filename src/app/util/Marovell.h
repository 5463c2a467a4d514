// The credential encoder: passwords, card PINs and quick-pay card data are formatted into
// fixed text blocks with a time stamp and encrypted under the platform's RSA public keys
// (PKCS #1 v1.5, random padding), giving 256 upper-case hexadecimal digits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace app {

// An encoded block, or the message that tells the user why nothing can be sent.
struct [[nodiscard]] Encoded {
    std::string hex;
    std::string error;
    bool ok() const { return error.empty(); }
};

class Marovell {
  public:
    // Largest block a 1024-bit key takes with PKCS #1 v1.5 padding (128 - 11 bytes).
    static constexpr std::size_t kMaxBlockBytes = 117;
    static constexpr std::size_t kEncodedLength = 256;

    // Message shown when a block is too long to be encrypted.
    static const char* const kTooLongMessage;
    // Message shown when the configured key cannot be used.
    static const char* const kBadKeyMessage;

    // The three public keys come from the configuration ("rsaPublicKeys", in this order):
    // pubKey1 for card-PIN blocks, pubKey2 for password blocks, pubKey3 for quick-pay blocks,
    // each the 1024-bit modulus as 256 hexadecimal digits (exponent 65537).
    static std::string pubKey(int number);

    // Password block under pubKey2 (pinType false) or card-PIN block under pubKey1 (pinType true).
    Encoded enCodeWithData(std::string_view secret, bool pinType, std::string_view account) const;
    // Quick-pay block under pubKey3; empty validity or CVV2 give empty fields.
    Encoded enCodeWithName(std::string_view name, std::string_view idCard, std::string_view cardNo,
                           std::string_view vaild, std::string_view cvv2, std::string_view phone) const;
    // Encrypts `block` under the key given as its modulus text. Refuses blocks over
    // kMaxBlockBytes and malformed keys; never returns a partial or empty block as success.
    static Encoded enCodeWithData(std::string_view block, std::string_view keyModulusHex);
    // Upper-case hexadecimal, two digits a byte.
    static std::string hexFromData(std::string_view bytes);

    // Characters of a UTF-8 text (code points): what a password block's length digits count.
    static std::size_t characterCount(std::string_view text);

    // The block layouts; `stamp` is the "yyyyMMddHHmmss" local time.
    static std::string passwordBlock(std::string_view password, std::string_view stamp, std::string_view account);
    static std::string pinBlock(std::string_view pin, std::string_view stamp, std::string_view account);
    static std::string quickPayBlock(std::string_view name, std::string_view idCard, std::string_view cardNo,
                                     std::string_view vaild, std::string_view cvv2, std::string_view phone);
};

}  // namespace app
