// Credential blocks encrypted with RSA PKCS #1 v1.5 (RFC 8017, section 7.2) through OpenSSL.
// Padding bytes come from OpenSSL's random generator, so two encryptions of one block differ.
#include "app/util/Marovell.h"

#include <memory>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include "app/config/AppConfig.h"
#include "app/util/DateUtil.h"
#include "platform/text/Hex.h"

namespace app {
namespace {

// The modulus text must have exactly this many digits. publicKey also refuses a modulus with
// leading zero digits, because the number must have exactly 1024 bits.
constexpr std::size_t kModulusHexDigits = 256;  // 1024 bits

// These deleters free each OpenSSL object on every early return of publicKey and enCodeWithData.
struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct CtxFree {
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};
struct BnFree {
    void operator()(BIGNUM* p) const { BN_free(p); }
};
struct BldFree {
    void operator()(OSSL_PARAM_BLD* p) const { OSSL_PARAM_BLD_free(p); }
};
struct ParamFree {
    void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
};

bool isHex(std::string_view text) {
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

// Builds the public key (modulus, exponent 65537); null when the text is not a 1024-bit modulus.
std::unique_ptr<EVP_PKEY, PkeyFree> publicKey(std::string_view modulusHex) {
    if (modulusHex.size() != kModulusHexDigits || !isHex(modulusHex)) return nullptr;
    std::string text(modulusHex);
    BIGNUM* raw = nullptr;
    // BN_hex2bn returns the count of digits it read, or 0 on failure. The isHex test above means
    // all 256 digits are read.
    if (BN_hex2bn(&raw, text.c_str()) == 0) return nullptr;
    std::unique_ptr<BIGNUM, BnFree> n(raw);
    if (BN_num_bits(n.get()) != 1024) return nullptr;
    std::unique_ptr<BIGNUM, BnFree> e(BN_new());
    // RSA_F4 is the exponent 65537.
    if (!e || BN_set_word(e.get(), RSA_F4) != 1) return nullptr;

    std::unique_ptr<OSSL_PARAM_BLD, BldFree> bld(OSSL_PARAM_BLD_new());
    if (!bld || OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) != 1 ||
        OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, e.get()) != 1)
        return nullptr;
    std::unique_ptr<OSSL_PARAM, ParamFree> params(OSSL_PARAM_BLD_to_param(bld.get()));
    std::unique_ptr<EVP_PKEY_CTX, CtxFree> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1) return nullptr;
    EVP_PKEY* key = nullptr;
    // Selecting EVP_PKEY_PUBLIC_KEY lets the key be built from n and e alone.
    if (EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) != 1) return nullptr;
    return std::unique_ptr<EVP_PKEY, PkeyFree>(key);
}

// A fourteen-digit local time stamp goes into password and PIN blocks, so two encryptions of the
// same secret a second or more apart also differ in plaintext.
std::string stampNow() { return DateUtil::stringByDate(platform::wallNow(), "yyyyMMddHHmmss"); }

}  // namespace

const char* const Marovell::kTooLongMessage = "输入内容过长,无法加密,请检查后重试";
const char* const Marovell::kBadKeyMessage = "加密密钥无效,请联系客服";

// Keys are numbered from 1. A missing configuration or an out-of-range number gives an empty text,
// which publicKey refuses, so encryption reports kBadKeyMessage.
std::string Marovell::pubKey(int number) {
    auto config = AppConfig::current();
    if (!config || number < 1 || static_cast<std::size_t>(number) > config->rsaPublicKeys.size()) return {};
    return config->rsaPublicKeys[static_cast<std::size_t>(number - 1)];
}

std::size_t Marovell::characterCount(std::string_view text) {
    std::size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;  // every byte but a UTF-8 continuation byte starts a character
    return n;
}

std::string Marovell::hexFromData(std::string_view bytes) { return platform::text::toHex(bytes); }

std::string Marovell::passwordBlock(std::string_view password, std::string_view stamp, std::string_view account) {
    std::string length = std::to_string(characterCount(password));
    // The length is written in decimal and padded to an even number of digits: 6 characters give
    // "06", 12 give "12", 123 give "0123".
    if (length.size() % 2 != 0) length.insert(0, "0");
    // Layout: eight literal zeros, the length digits, the password bytes, the stamp, then the
    // account. A 6-character ASCII password with an 11-digit account gives 8 + 2 + 6 + 14 + 11 =
    // 41 bytes. Multi-byte characters add more bytes than their count.
    std::string block = "00000000";
    block += length;
    block += password;
    block += stamp;
    block += account;
    return block;
}

std::string Marovell::pinBlock(std::string_view pin, std::string_view stamp, std::string_view account) {
    // The account is cut to its last 16 characters or left-padded with '0' to 16, so an 11-digit
    // account gets five zeros in front.
    std::string tail(account.size() > 16 ? account.substr(account.size() - 16) : account);
    tail.insert(0, 16 - tail.size(), '0');
    // Layout: eight 'F' characters, the 16-character account tail, the PIN, then the stamp.
    std::string block = "FFFFFFFF";
    block += tail;
    block += pin;
    block += stamp;
    return block;
}

std::string Marovell::quickPayBlock(std::string_view name, std::string_view idCard, std::string_view cardNo,
                                    std::string_view vaild, std::string_view cvv2, std::string_view phone) {
    // Only the name is hex-encoded, which doubles its byte length: a 9-byte UTF-8 name becomes 18
    // digits. The other fields are copied as given.
    std::string hexName = hexFromData(name);
    std::string block = "00000000";
    // Each field, even an empty one, is preceded by '&', so the block always has six separators
    // after its eight zeros.
    for (std::string_view field : {std::string_view(hexName), idCard, cardNo, vaild, cvv2, phone}) {
        block += '&';
        block += field;
    }
    return block;
}

Encoded Marovell::enCodeWithData(std::string_view block, std::string_view keyModulusHex) {
    // The length is checked before the key, so an overlong block reports kTooLongMessage even when
    // the key is also bad.
    if (block.size() > kMaxBlockBytes) return {{}, kTooLongMessage};
    auto key = publicKey(keyModulusHex);
    if (!key) return {{}, kBadKeyMessage};
    std::unique_ptr<EVP_PKEY_CTX, CtxFree> ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1)
        return {{}, kBadKeyMessage};
    // A 1024-bit key gives 128 bytes. Any other output length is treated as failure, so success
    // always carries kEncodedLength digits.
    unsigned char out[128];
    std::size_t outLen = sizeof out;
    if (EVP_PKEY_encrypt(ctx.get(), out, &outLen, reinterpret_cast<const unsigned char*>(block.data()), block.size()) !=
            1 ||
        outLen != sizeof out)
        return {{}, kBadKeyMessage};
    return {hexFromData(std::string_view(reinterpret_cast<const char*>(out), outLen)), {}};
}

Encoded Marovell::enCodeWithData(std::string_view secret, bool pinType, std::string_view account) const {
    std::string stamp = stampNow();
    std::string block = pinType ? pinBlock(secret, stamp, account) : passwordBlock(secret, stamp, account);
    // pinType picks both the layout and the key: PIN blocks use key 1, password blocks key 2.
    Encoded result = enCodeWithData(block, pubKey(pinType ? 1 : 2));
    // The plaintext block is wiped after encryption whatever the result; the caller's own copy of
    // the secret is not touched here.
    OPENSSL_cleanse(block.data(), block.size());
    return result;
}

Encoded Marovell::enCodeWithName(std::string_view name, std::string_view idCard, std::string_view cardNo,
                                 std::string_view vaild, std::string_view cvv2, std::string_view phone) const {
    std::string block = quickPayBlock(name, idCard, cardNo, vaild, cvv2, phone);
    Encoded result = enCodeWithData(block, pubKey(3));
    // The quick-pay block holds card data too, so it is wiped the same way before returning.
    OPENSSL_cleanse(block.data(), block.size());
    return result;
}

}  // namespace app
