// The driver's byte, text, checksum, TLV and DES helpers.
#include "sdk/dacoria/DCCommon.h"

#include <openssl/crypto.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/core/Clock.h"
#include "platform/log/Log.h"
#include "platform/store/Sandbox.h"
#include "platform/text/DateFormat.h"
#include "platform/text/Encoding.h"
#include "platform/text/Hex.h"
#include "sdk/dacoria/TripleDES.h"

namespace dacoria {
namespace {

// The cap counts UTF-16 code units before any odd-length padding: 2048 units give 1024 bytes, and
// 2047 units become 2048 once the leading "0" is added.
constexpr std::size_t kMaxHexCharacters = 2048;  // getHexBytes: 1024 bytes
// Shared by getHexFromAscll and getStringFromAscll. It also counts UTF-16 code units, not UTF-8
// bytes.
constexpr std::size_t kMaxTextCharacters = 1000;

// The reader protocol's digit rule: 0-9 and A-F by value; any other character counts as its
// code minus 87, which gives a-f the values 10 to 15 (and other characters values outside 0-15).
int digitValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return static_cast<int>(c) - 87;
}

// Callers pass the UTF-16 length. When the UTF-8 conversion itself failed, they pass the byte
// length of the input instead.
void logConversionError(std::size_t length) {
    platform::log::debug("dacoria") << "Convert Hex String error: a text of " << length << " characters";
}

}  // namespace

int getHexChar(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}

// Example: for a frame 4C 4B 00 02 2F 03 without its check byte, datalen is 6 and end is 5.
// Indexes 2 to 4 give 00 ^ 02 ^ 2F = 2D. The 4C 4B header and the 03 end byte stay outside the
// check.
std::uint8_t DCCommon::LRC_Check(ByteView data, std::uint32_t datalen) {
    // Returning early here also keeps the unsigned datalen - 1 below from wrapping when datalen is
    // 0.
    if (datalen <= 3) return 0;
    // When datalen is larger than the view, clamping to data.size() only shortens the range.
    std::size_t end =
        std::min<std::size_t>(datalen - 1, data.size());  // exclusive: the last byte counted is datalen - 2
    std::uint8_t lrc = 0;
    for (std::size_t i = 2; i < end; ++i) lrc ^= data[i];
    return lrc;
}

std::string DCCommon::DateTime_Now(std::string_view pattern) {
    return platform::text::formatDate(pattern, platform::wallNow());
}

std::int32_t DCCommon::ToHex(std::string_view text) {
    auto units = platform::text::toUtf16(text);
    if (!units || units->empty()) return 0;
    // Odd lengths are padded on the left: "A" becomes "0A", giving 10, and "ABC" becomes "0ABC",
    // of which only "0A" is read.
    if (units->size() % 2 != 0) units->insert(units->begin(), u'0');
    // Only the first two code units count. "1F00" gives 1 * 16 + 15 = 31, and "ab" gives (97 - 87)
    // * 16 + (98 - 87) = 171.
    return digitValue((*units)[0]) * 16 + digitValue((*units)[1]);
}

std::optional<Bytes> DCCommon::getHexBytes(std::string_view text) {
    auto units = platform::text::toUtf16(text);
    if (!units || units->size() > kMaxHexCharacters) return std::nullopt;
    // Example: "ABC" is padded to "0ABC" and gives 0A BC. An empty text gives an empty result, not
    // nothing.
    if (units->size() % 2 != 0) units->insert(units->begin(), u'0');
    Bytes out;
    out.reserve(units->size() / 2);
    for (std::size_t i = 0; i < units->size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(digitValue((*units)[i]) * 16 + digitValue((*units)[i + 1])));
    return out;
}

std::optional<std::string> DCCommon::stringFromHexString(std::string_view text) {
    std::string bytes;
    // The condition i + 1 < size keeps each pair inside the text, so a last lone digit is never
    // read.
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        // Each pair read as a hexadecimal number: its leading hexadecimal digits.
        int value = 0;
        for (std::size_t k = i; k < i + 2; ++k) {
            int d = getHexChar(static_cast<unsigned char>(text[k]));
            if (d < 0) break;
            value = value * 16 + d;
        }
        // A pair worth zero ends the text, like a terminator: "414200" gives "AB". A pair whose
        // first character is not a digit also reads as 0 and ends it.
        if (value == 0) break;
        bytes += static_cast<char>(value);
    }
    // The check covers everything collected, so one invalid sequence rejects the whole text.
    if (!platform::text::isValidUtf8(bytes)) return std::nullopt;
    platform::log::debug("dacoria") << "------字符串=======" << bytes;
    return bytes;
}

std::optional<Bytes> DCCommon::plistReadStr(std::string_view name) {
    // Rejecting an empty name, ".", ".." and any "/" keeps the path to an entry directly inside
    // the documents folder.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) return std::nullopt;
    std::ifstream in(platform::store::Sandbox::current()->documents() / std::string(name), std::ios::binary);
    if (!in) return std::nullopt;
    Bytes contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reaching the end of the file does not set badbit, so only a failed read rejects the
    // contents.
    if (in.bad()) return std::nullopt;
    return contents;
}

std::optional<Bytes> DCCommon::getHexFromAscll(std::string_view text) {
    auto units = platform::text::toUtf16(text);
    if (!units || units->size() > kMaxTextCharacters) {
        logConversionError(units ? units->size() : text.size());
        return std::nullopt;
    }
    Bytes out;
    out.reserve(units->size());
    // The & 0xFF keeps the low byte of each code unit. "é" (U+00E9) gives E9, and U+4E2D gives 2D.
    for (char16_t c : *units) out.push_back(static_cast<std::uint8_t>(c & 0xFF));
    return out;
}

std::optional<std::string> DCCommon::getAscllFromString(std::string_view text) {
    auto bytes = getHexFromAscll(text);
    if (!bytes) return std::nullopt;
    // Example: "AB" gives 41 42, which becomes "4142".
    return bytess(*bytes);
}

std::optional<std::string> DCCommon::getStringFromAscll(std::string_view hex) {
    auto units = platform::text::toUtf16(hex);
    // An odd length is rejected before decoding, because each character takes two digits.
    if (!units || units->size() % 2 != 0 || units->size() > kMaxTextCharacters) {
        logConversionError(units ? units->size() : hex.size());
        return std::nullopt;
    }
    std::u16string out;
    out.reserve(units->size() / 2);
    for (std::size_t i = 0; i < units->size(); i += 2)
        out.push_back(static_cast<char16_t>((getHexChar((*units)[i]) * 16 + getHexChar((*units)[i + 1])) & 0xFFFF));
    return platform::text::toUtf8(out);
}

// The output is always twice the input length. 0xA5 gives "a5", and an empty view gives an empty
// text.
std::string DCCommon::bytess(ByteView bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    return out;
}

namespace {

std::optional<Bytes> cipher(ByteView data, std::string_view keyHex, std::uint32_t operation) {
    // Because of the padding rule below, 15 key characters are enough: they become 16 and give 8
    // bytes. Eight to 14 characters pass this test but fail the next one.
    if (keyHex.size() < 8) return std::nullopt;
    auto key = DCCommon::getHexBytes(keyHex);
    if (!key || key->size() < 8) return std::nullopt;
    auto out = TripleDES::doCipher(data, operation, TripleDES::kAlgorithmDES, 8, *key);
    // The converted key bytes are wiped with OPENSSL_cleanse once the cipher call has returned.
    // Keys that fail the size check are not wiped here.
    OPENSSL_cleanse(key->data(), key->size());
    return out;
}

}  // namespace

std::optional<Bytes> DCCommon::encrypt(ByteView data, std::string_view keyHex) {
    return cipher(data, keyHex, TripleDES::kEncrypt);
}

std::optional<Bytes> DCCommon::decrypt(ByteView data, std::string_view keyHex) {
    return cipher(data, keyHex, TripleDES::kDecrypt);
}

Dictionary DCCommon::ResolveTLV(ByteView data) {
    Dictionary out;
    std::size_t at = 0;
    const std::size_t n = data.size();
    while (at < n) {
        std::uint32_t tag = data[at++];
        // Example: 9F 02 06 … reads the two-byte tag 0x9F02, whose key is "9F02".
        if (tag == 0x5F || tag == 0x9F || tag == 0xDF) {
            if (at >= n) break;
            tag = tag * 256 + data[at++];
        }
        if (at >= n) break;
        std::size_t length = data[at++];
        // Example: 81 90 gives length 144. A single length byte is taken as it stands, whatever
        // its value.
        if (length == 0x81) {
            if (at >= n) break;
            length = data[at++];
        }
        // At this point at never exceeds n, so n - at cannot wrap, and the test avoids computing
        // at + length.
        if (length > n - at) break;  // the value would run past the end
        char key[9];
        // "%X" drops leading zeros: tag 0x05 gives "5" and 0x5F2A gives "5F2A". Nine characters
        // hold any 32-bit tag plus the terminator.
        std::snprintf(key, sizeof key, "%X", tag);
        // Example: 5A 02 12 34 gives the entry {"5A": "1234"}.
        out[key] = platform::text::toHex(data.subspan(at, length));
        at += length;
    }
    return out;
}

Bytes DCCommon::bytearrFromArray(const std::vector<int>& numbers) {
    Bytes map(8, 0);
    for (int n : numbers) {
        if (n < 1 || n > 64) continue;
        // Example: {1, 9, 64} gives 80 80 00 00 00 00 00 01, since 64 selects byte 7 and shifts
        // 0x80 right by 7.
        map[static_cast<std::size_t>((n - 1) / 8)] |= static_cast<std::uint8_t>(0x80 >> ((n - 1) % 8));
    }
    return map;
}

std::string DCCommon::bytearrToStr(ByteView bytes) {
    std::string out;
    out.reserve(bytes.size() * 8 + 1);
    for (std::uint8_t b : bytes)
        for (int bit = 7; bit >= 0; --bit) out += (b >> bit) & 1 ? '1' : '0';
    out += '\n';
    return out;
}

}  // namespace dacoria
