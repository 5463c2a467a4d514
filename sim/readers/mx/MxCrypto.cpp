/*
 * Wraps OpenSSL's EVP triple DES for the reader's key work: expand() widens every key to 24 bytes,
 * then run() does one unpadded ECB or CBC pass. MacChain builds on ecb(): update() XORs each whole
 * 8-byte block into state_ and, for most algorithms, enciphers it; finish() pads the last piece,
 * applies the algorithm's final step and then closes the chain to further use. The format-0 PIN
 * functions share accountField(), which builds the account half that is XORed with the PIN half.
 */
#include "sim/readers/mx/MxCrypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>

namespace sim::mxcrypto {

namespace {

// The 24-byte triple-DES key of an 8-, 16- or 24-byte key.
Bytes expand(ByteView key) {
    // e.g. K becomes K|K|K and K1|K2 becomes K1|K2|K1; a 24-byte key passes through unchanged.
    // run() checks isKey before calling this.
    Bytes k(key.begin(), key.end());
    if (k.size() == 8) {
        k.insert(k.end(), key.begin(), key.end());
        k.insert(k.end(), key.begin(), key.end());
    } else if (k.size() == 16) {
        k.insert(k.end(), key.begin(), key.begin() + 8);
    }
    return k;
}

std::optional<Bytes> run(const EVP_CIPHER* cipher, ByteView key, ByteView iv, ByteView data, bool encrypt) {
    if (!isKey(key) || data.size() % 8 != 0) return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    Bytes k = expand(key);
    // One spare block of room for the final call; with padding off, written + last equals
    // data.size().
    Bytes out(data.size() + 8);
    int written = 0;
    int last = 0;
    const bool ok =
        ctx &&
        EVP_CipherInit_ex(ctx.get(), cipher, nullptr, k.data(), iv.empty() ? nullptr : iv.data(), encrypt ? 1 : 0) ==
            1 &&
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1 &&
        EVP_CipherUpdate(ctx.get(), out.data(), &written, data.data(), static_cast<int>(data.size())) == 1 &&
        EVP_CipherFinal_ex(ctx.get(), out.data() + written, &last) == 1;
    // The expanded key copy is wiped whether or not the cipher succeeded.
    OPENSSL_cleanse(k.data(), k.size());
    if (!ok) return std::nullopt;
    out.resize(static_cast<std::size_t>(written + last));
    return out;
}

}  // namespace

bool isKey(ByteView key) { return key.size() == 8 || key.size() == 16 || key.size() == 24; }

std::optional<Bytes> ecb(ByteView key, ByteView data, bool encrypt) {
    return run(EVP_des_ede3_ecb(), key, {}, data, encrypt);
}

std::optional<Bytes> cbc(ByteView key, ByteView iv, ByteView data, bool encrypt) {
    if (iv.size() != 8) return std::nullopt;
    return run(EVP_des_ede3_cbc(), key, iv, data, encrypt);
}

// A bad key gives an empty result rather than none.
Bytes checkValue(ByteView key) { return ecb(key, Bytes(8, 0), true).value_or(Bytes{}); }

MacChain::MacChain(Bytes key, std::uint8_t algorithm) : key_(std::move(key)), algorithm_(algorithm) {
    // A bad key marks the chain broken at once, so update() and finish() both refuse.
    broken_ = !isKey(key_);
}

void MacChain::block(const std::uint8_t* in) {
    for (int i = 0; i < 8; ++i) state_[i] ^= in[i];
    // Algorithm 02 only XORs the blocks together; its single encryption happens in finish().
    if (algorithm_ == 0x02) return;
    // Algorithms 00 and 01 chain under the key's first 8 bytes, which expand() runs as single DES;
    // other codes use the whole key.
    ByteView key = (algorithm_ == 0x00 || algorithm_ == 0x01) ? ByteView(key_).first(8) : ByteView(key_);
    state_ = *ecb(key, state_, true);
}

bool MacChain::update(ByteView data) {
    if (broken_) return false;
    if (!tail_.empty()) {  // an earlier piece was not whole blocks: it had to be the last
        broken_ = true;
        return false;
    }
    // Records whether any byte arrived, so finish() can turn empty input into one zero block.
    fed_ = fed_ || !data.empty();
    std::size_t at = 0;
    for (; at + 8 <= data.size(); at += 8) block(data.data() + at);
    tail_.assign(data.begin() + static_cast<std::ptrdiff_t>(at), data.end());
    return true;
}

std::optional<Bytes> MacChain::finish() {
    if (broken_) return std::nullopt;
    // e.g. 13 bytes: update() chains the first 8, and the 5-byte tail is padded with three zeros
    // and chained here.
    if (!tail_.empty() || !fed_) {
        tail_.resize(8, 0x00);
        block(tail_.data());
        tail_.clear();
    }
    if (algorithm_ == 0x01) {
        // For 01, the chained result is decrypted under the right half (the key itself when it is
        // 8 bytes) and then encrypted again under the left half.
        ByteView right = key_.size() == 8 ? ByteView(key_) : ByteView(key_).subspan(8, 8);
        state_ = *ecb(right, state_, false);
        state_ = *ecb(ByteView(key_).first(8), state_, true);
    } else if (algorithm_ == 0x02) {
        state_ = *ecb(key_, state_, true);
    }
    broken_ = true;  // one MAC per chain
    return state_;
}

std::optional<Bytes> mac(ByteView key, std::uint8_t algorithm, ByteView data) {
    MacChain chain(Bytes(key.begin(), key.end()), algorithm);
    if (!chain.update(data)) return std::nullopt;
    return chain.finish();
}

namespace {

// The account half of a format-0 block: 0000 and the twelve digits before the check digit.
std::optional<Bytes> accountField(const std::string& account) {
    Bytes field(8, 0x00);
    std::string digits;
    for (char c : account) {
        if (c < '0' || c > '9') return std::nullopt;
        digits.push_back(c);
    }
    if (digits.empty()) return field;
    digits.pop_back();  // the check digit
    // e.g. 4000001234567899 loses its check digit and leaves 15 digits, of which the last twelve,
    // 000123456789, are kept; shorter accounts are left-padded with zeros.
    if (digits.size() > 12) digits = digits.substr(digits.size() - 12);
    digits.insert(0, 12 - digits.size(), '0');
    for (std::size_t i = 0; i < 12; ++i) {
        const auto nibble = static_cast<std::uint8_t>(digits[i] - '0');
        const std::size_t at = 2 + i / 2;
        // The twelve digits fill bytes 2 to 7, high nibble first.
        field[at] |= static_cast<std::uint8_t>(i % 2 == 0 ? nibble << 4 : nibble);
    }
    return field;
}

}  // namespace

std::optional<Bytes> pinBlockFormat0(const std::string& pin, const std::string& account) {
    if (pin.size() < 4 || pin.size() > 12) return std::nullopt;
    Bytes field(8, 0xFF);
    // Byte 0 holds control nibble 0 and the PIN length; e.g. PIN 1234 gives 04 12 34 FF FF FF FF
    // FF before the XOR.
    field[0] = static_cast<std::uint8_t>(pin.size());
    for (std::size_t i = 0; i < pin.size(); ++i) {
        if (pin[i] < '0' || pin[i] > '9') return std::nullopt;
        const auto nibble = static_cast<std::uint8_t>(pin[i] - '0');
        const std::size_t at = 1 + i / 2;
        field[at] = static_cast<std::uint8_t>(i % 2 == 0 ? (nibble << 4) | 0x0F : (field[at] & 0xF0) | nibble);
    }
    auto pan = accountField(account);
    if (!pan) return std::nullopt;
    for (std::size_t i = 0; i < 8; ++i) field[i] ^= (*pan)[i];
    return field;
}

std::optional<std::string> pinFromBlockFormat0(ByteView block, const std::string& account) {
    auto pan = accountField(account);
    if (block.size() != 8 || !pan) return std::nullopt;
    Bytes field(8);
    for (std::size_t i = 0; i < 8; ++i) field[i] = block[i] ^ (*pan)[i];
    const std::size_t length = field[0];
    // Refuses a nonzero control nibble or a length outside 4 to 12.
    if ((field[0] & 0xF0) != 0 || length < 4 || length > 12) return std::nullopt;
    std::string pin;
    // The 14 nibbles span bytes 1 to 7: digits up to the length, and each nibble after them must
    // be F.
    for (std::size_t i = 0; i < 14; ++i) {
        const std::uint8_t b = field[1 + i / 2];
        const std::uint8_t nibble = i % 2 == 0 ? b >> 4 : b & 0x0F;
        if (i < length) {
            if (nibble > 9) return std::nullopt;
            pin.push_back(static_cast<char>('0' + nibble));
        } else if (nibble != 0x0F) {
            return std::nullopt;
        }
    }
    return pin;
}

// Always upper-case; e.g. bytes 0A 1B give "0A1B".
std::string hex(ByteView bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string text;
    for (std::uint8_t b : bytes) {
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 0x0F]);
    }
    return text;
}

}  // namespace sim::mxcrypto
