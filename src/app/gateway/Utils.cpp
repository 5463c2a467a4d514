/*
 * Implements the Utils helpers and the free functions beside them. Base64 runs over a decode table
 * built at compile time. Percent encoding comes in two forms: form-style urlEncode (space to "+",
 * "*" kept) and URLEncodedString (space to "%20"). Both decoders share percentDecode, which can
 * leave chosen escapes as written and rejects output that is not UTF-8. MD5 goes through OpenSSL's
 * EVP_Digest and is rendered as hex. getImageWithImage chains PNG, then Base64, then urlEncode.
 */
#include "app/gateway/Utils.h"

#include "platform/text/BoundedJson.h"

#include <array>
#include <cstring>

#include <openssl/evp.h>

#include "platform/image/Image.h"
#include "platform/image/Png.h"
#include "platform/text/Encoding.h"
#include "platform/text/Hex.h"

namespace app {
namespace {

// The position of a character is its 6-bit value, so the encoder indexes this array directly, and
// makeDecodeTable inverts it.
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUpperHex[] = "0123456789ABCDEF";

// Decoding table: 0..63 for alphabet characters, kSkip for white space and "=", kBad otherwise.
constexpr std::uint8_t kSkip = 0xFE;
constexpr std::uint8_t kBad = 0xFF;

// Every byte starts as kBad, then the 64 alphabet characters get their index and white space and
// "=" get kSkip. Indices stay below 64, so they never collide with the two sentinels.
constexpr std::array<std::uint8_t, 256> makeDecodeTable() {
    std::array<std::uint8_t, 256> t{};
    for (auto& v : t) v = kBad;
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<std::uint8_t>(i);
    for (char c : {' ', '\t', '\n', '\r', '\f', '\v', '='}) t[static_cast<unsigned char>(c)] = kSkip;
    return t;
}
constexpr auto kDecodeTable = makeDecodeTable();

// High nibble first, e.g. byte 0x2B ("+") gives "%2B".
void appendEscape(std::string& out, unsigned char b) {
    out += '%';
    out += kUpperHex[b >> 4];
    out += kUpperHex[b & 0x0F];
}

// An ASCII-only test that does not depend on the locale, so bytes of 0x80 and above always fall
// through to an escape.
bool isAlnum(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Decodes percent escapes; an escape whose byte is in `keep` stays as written.
std::optional<std::string> percentDecode(std::string_view text, std::string_view keep) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '%') {
            out += c;
            continue;
        }
        // Two characters must follow the "%". For "%4", i is 0 and i + 2 equals the size 2, so the
        // whole decode fails; a trailing "%" fails the same way.
        if (i + 2 >= text.size()) return std::nullopt;
        int hi = platform::text::hexDigitValue(text[i + 1]);
        int lo = platform::text::hexDigitValue(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        char decoded = static_cast<char>(hi * 16 + lo);
        // A kept escape is copied as its three original characters, so the case of its hex digits
        // is preserved.
        if (keep.find(decoded) != std::string_view::npos)
            out.append(text.substr(i, 3));
        else
            out += decoded;
        i += 2;
    }
    // Checked once on the whole output, so a character split across escapes, like "%C3%A9", is
    // judged only as a whole.
    if (!platform::text::isValidUtf8(out)) return std::nullopt;
    return out;
}

std::string md5Hex(const void* data, std::size_t size) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data, size, digest, &length, EVP_md5(), nullptr);
    return platform::text::toHex(platform::ByteView(digest, length));
}

}  // namespace

std::string Utils::base64Encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Packs three bytes big-endian into 24 bits, then reads four 6-bit indices from the top.
        std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += kBase64Alphabet[(v >> 18) & 63];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += kBase64Alphabet[(v >> 6) & 63];
        out += kBase64Alphabet[v & 63];
    }
    std::size_t rest = bytes.size() - i;
    // One leftover byte gives two characters and "==", two give three and "=". For "M" (0x4D), v
    // is 0x4D0000, indices 19 and 16 give "TQ==".
    if (rest > 0) {
        std::uint32_t v = bytes[i] << 16;
        if (rest == 2) v |= bytes[i + 1] << 8;
        out += kBase64Alphabet[(v >> 18) & 63];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += rest == 2 ? kBase64Alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<Bytes> Utils::base64Decode(std::string_view text) {
    Bytes out;
    out.reserve(text.size() / 4 * 3 + 3);
    std::uint32_t acc = 0;
    int count = 0;
    for (char ch : text) {
        std::uint8_t v = kDecodeTable[static_cast<unsigned char>(ch)];
        // Skipped characters may stand anywhere, so an "=" inside the text does not end the input.
        if (v == kSkip) continue;
        if (v == kBad) return std::nullopt;
        acc = (acc << 6) | v;
        if (++count == 4) {
            out.push_back(static_cast<std::uint8_t>(acc >> 16));
            out.push_back(static_cast<std::uint8_t>(acc >> 8));
            out.push_back(static_cast<std::uint8_t>(acc));
            acc = 0;
            count = 0;
        }
    }
    // A lone character carries 6 bits, less than a byte.
    if (count == 1) return std::nullopt;
    // Two characters hold 12 bits; the top 8 are a byte. For "TQ", acc is 19 * 64 + 16 = 0x4D0,
    // and shifting by 4 gives 0x4D.
    if (count == 2) out.push_back(static_cast<std::uint8_t>(acc >> 4));
    if (count == 3) {
        // Three characters hold 18 bits: shifting by 10 gives the first byte, shifting by 2 the
        // second, and the casts keep the low 8 bits.
        out.push_back(static_cast<std::uint8_t>(acc >> 10));
        out.push_back(static_cast<std::uint8_t>(acc >> 2));
    }
    return out;
}

std::string Utils::urlEncode(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (isAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '*')
            out += ch;
        else if (c == ' ')
            out += '+';
        else
            appendEscape(out, c);
    }
    return out;
}

// Because "%" is in the kept set, "%25" stays "%25", so decoding never produces a new escape. For
// example, "a%2Bb%20c" gives "a%2Bb c".
std::optional<std::string> Utils::urlDecode(std::string_view text) { return percentDecode(text, "!*'();:@&+$,?%#[]"); }

// Base64 output may hold "+", "/" and "=", which urlEncode turns into "%2B", "%2F" and "%3D".
std::string Utils::getImageWithData(std::span<const std::uint8_t> bytes) { return urlEncode(base64Encode(bytes)); }

std::string Utils::getImageWithImage(const platform::image::Image& image) {
    return getImageWithData(platform::image::encodePNG(image));
}

std::string Utils::stringWithData(std::span<const std::uint8_t> bytes) {
    return platform::text::toHex(bytes, platform::text::HexCase::lower);
}

std::string Utils::md5WithData(std::span<const std::uint8_t> bytes) { return md5Hex(bytes.data(), bytes.size()); }

std::string Utils::md5WithString(std::string_view text) {
    auto zero = text.find('\0');
    // Hashing stops at the first zero byte: "ab\0cd" hashes as "ab".
    if (zero != std::string_view::npos) text = text.substr(0, zero);
    return md5Hex(text.data(), text.size());
}

std::string URLEncodedString(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        // Unlike urlEncode, "*" is escaped here and a space becomes "%20".
        if (isAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~')
            out += ch;
        else
            appendEscape(out, c);
    }
    return out;
}

// With nothing kept, every well-formed escape is decoded, "%2B" to "+" included.
std::optional<std::string> URLDecodedString(std::string_view text) { return percentDecode(text, ""); }

std::optional<nlohmann::ordered_json> returnObjectWithJsonStr(std::string_view text) {
    return platform::text::readBoundedJson(text);
}

std::optional<std::string> returnJsonStrWithObject(const nlohmann::ordered_json& object) {
    try {
        // Two-space indentation; the library's exception for a string it cannot write becomes an
        // empty optional.
        return object.dump(2);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

}  // namespace app
