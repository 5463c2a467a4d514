/*
 * Builds CA public keys from their parts and renders one as text. The constructor that takes a
 * Date formats it and hands over to the one that takes text, so both leave rid absent for the
 * caller to set.
 */
#include "sdk/mx/emv/EmvParameterPackages.h"

#include "platform/text/DateFormat.h"
#include "sdk/mx/model/NVISOUtils.h"

namespace mx {

NVCAPublicKey::NVCAPublicKey(std::int32_t index, std::int32_t hashAlgorithmIndicator,
                             std::int32_t publicKeyAlgorithmIndicator, std::optional<Bytes> modulus,
                             std::optional<Bytes> exponent, std::optional<Bytes> sha1CheckSum,
                             std::optional<std::string> expirationDateString)
    : index(index),
      expirationDate(std::move(expirationDateString)),
      hashAlgorithmIndicator(hashAlgorithmIndicator),
      publicKeyAlgorithmIndicator(publicKeyAlgorithmIndicator),
      modulus(std::move(modulus)),
      exponent(std::move(exponent)),
      sha1CheckSum(std::move(sha1CheckSum)) {}

// Delegating keeps both constructors filling members the same way. The date becomes its "yyyyMMdd"
// text before it is stored, so the key only ever holds the text form.
NVCAPublicKey::NVCAPublicKey(std::int32_t index, std::int32_t hashAlgorithmIndicator,
                             std::int32_t publicKeyAlgorithmIndicator, std::optional<Bytes> modulus,
                             std::optional<Bytes> exponent, std::optional<Bytes> sha1CheckSum, Date expirationDate)
    : NVCAPublicKey(index, hashAlgorithmIndicator, publicKeyAlgorithmIndicator, std::move(modulus), std::move(exponent),
                    std::move(sha1CheckSum), platform::text::formatDate("yyyyMMdd", expirationDate)) {}

std::string NVCAPublicKey::description() const {
    auto hex = [](const std::optional<Bytes>& b) { return b ? NVISOUtils::hexStringWithData(*b) : std::string(); };
    // The key size is the modulus length in bits: a 128-byte modulus gives 1024, and an absent
    // modulus gives 0. Absent parts print as empty text.
    const std::size_t bits = (modulus ? modulus->size() : 0) * 8;
    return "CA Public Key:[KeySize: " + std::to_string(bits) + "-bit,Exponent:" + hex(exponent) +
           ",Modulus:" + hex(modulus) + ",Checksum:" + hex(sha1CheckSum) + "]";
}

}  // namespace mx
