/*
 * Converts between texts, integers and raw bytes for the SDK's command bodies: packed decimal and
 * packed hexadecimal nibbles, hexadecimal texts, fixed-width integers, padded texts and byte
 * strings, and EBCDIC through two 256-entry lookup tables. Every function is static and keeps no
 * state between calls. str2bcd and str2hbcd share one nibble packer and differ only in the digit
 * reader, while padleft, padright and zeropadWithString share one trim-and-measure routine.
 * intToBCD packs through hexStr2Data, because decimal digits are hex digits with the same nibble
 * value.
 */
#include "sdk/mx/model/NVISOUtils.h"

#include <algorithm>

#include "platform/text/Encoding.h"
#include "platform/text/Hex.h"

namespace mx {

namespace {

// Gives 0-9 for a decimal digit and -1 for anything else; packNibbles and bcdToInt both treat -1
// as rejection.
int decimalDigit(char c) { return c >= '0' && c <= '9' ? c - '0' : -1; }

// Packs one digit value per character into nibbles (see str2bcd).
std::optional<Bytes> packNibbles(std::string_view text, bool padLeft, int (*digit)(char)) {
    const std::size_t n = text.size();
    // s moves every nibble position on by one when an odd count is padded on the left, so the
    // first digit lands in the low nibble of byte 0. For example, "123" with padLeft uses
    // positions 1, 2 and 3 and gives 01 23.
    const std::size_t s = (n % 2 == 1 && padLeft) ? 1 : 0;
    // The (n + 1) / 2 bytes start at zero, so the nibble left unwritten (the pad at the front or
    // the back) reads as 0; n = 0 gives empty bytes.
    Bytes out((n + 1) / 2, 0);
    for (std::size_t p = s; p < n + s; ++p) {
        int d = digit(text[p - s]);
        // One bad character rejects the whole text; no partial bytes are returned.
        if (d < 0) return std::nullopt;
        // Even positions fill the high nibble and odd positions the low one. OR-ing into zeroed
        // bytes works because each nibble is written exactly once: "123" without padding puts 1 at
        // p0, 2 at p1 and 3 at p2, giving 12 30.
        out[p / 2] |= static_cast<std::uint8_t>(p % 2 == 0 ? d << 4 : d);
    }
    return out;
}

int hexDigit(char c) {
    // This adapts the 255 sentinel of hexStr2byte to the -1 rejection that packNibbles tests for.
    std::uint8_t v = NVISOUtils::hexStr2byte(c);
    return v == 255 ? -1 : v;
}

// Length of a text in UTF-16 code units (bytes for text that is not UTF-8).
std::size_t textLength(std::string_view text) { return platform::text::utf16Length(text).value_or(text.size()); }

std::string_view trimWhiteSpace(std::string_view text) {
    // Only space and tab count as white space here; newlines and other control characters are
    // kept.
    auto isSpace = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

// Trims white space from both ends, then fills with `ch` up to `len` characters on one side.
std::optional<std::string> padText(std::string_view text, std::size_t len, char ch, bool left) {
    std::string_view t = trimWhiteSpace(text);
    // The length is counted in UTF-16 units while each fill character counts one, so padding "é"
    // to 3 with '0' adds two zeros and yields 4 bytes of UTF-8.
    std::size_t n = textLength(t);
    // A text still longer than len after trimming is refused rather than cut.
    if (n > len) return std::nullopt;
    std::string fill(len - n, ch);
    return left ? fill + std::string(t) : std::string(t) + fill;
}

}  // namespace

// --- Packed decimal ---

std::optional<Bytes> NVISOUtils::str2bcd(std::string_view digits, bool padLeft) {
    return packNibbles(digits, padLeft, decimalDigit);
}

std::optional<Bytes> NVISOUtils::str2hbcd(std::string_view hexDigits, bool padLeft) {
    return packNibbles(hexDigits, padLeft, hexDigit);
}

std::optional<std::string> NVISOUtils::bcd2str(ByteView bytes, std::size_t offset, std::size_t digitCount,
                                               bool padLeft) {
    // This uses the same nibble shift as packNibbles, so bcd2str reads back exactly what str2bcd
    // or str2hbcd wrote with the same padLeft.
    const std::size_t s = (digitCount % 2 == 1 && padLeft) ? 1 : 0;
    // This counts the bytes spanned by the nibbles: 3 digits with padLeft give s = 1 and (3 + 1 +
    // 1) / 2 = 2 bytes.
    const std::size_t needed = (digitCount + s + 1) / 2;
    // offset is checked first and the room is compared by subtraction, so offset + needed is never
    // computed and cannot overflow.
    if (offset > bytes.size() || bytes.size() - offset < needed) return std::nullopt;
    // The table covers all 16 nibble values, so nibbles above 9 come out as upper-case letters
    // instead of failing.
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(digitCount);
    for (std::size_t p = s; p < digitCount + s; ++p) {
        std::uint8_t b = bytes[offset + p / 2];
        out.push_back(kDigits[p % 2 == 0 ? b >> 4 : b & 0x0F]);
    }
    return out;
}

std::int64_t NVISOUtils::bcdToInt(ByteView bytes, std::size_t offset, std::size_t digitCount, bool padLeft) {
    auto text = bcd2str(bytes, offset, digitCount, padLeft);
    // An out-of-range read gives 0, the same result as a field of zeros.
    if (!text) return 0;
    std::int64_t value = 0;
    // At most 18 digits are read because 10^18 − 1 fits in int64 while 19 nines would overflow;
    // later digits are ignored, not rejected.
    for (std::size_t i = 0; i < text->size() && i < 18; ++i) {
        int d = decimalDigit((*text)[i]);
        // The first non-decimal nibble ends the number, and the digits before it are kept.
        if (d < 0) break;
        value = value * 10 + d;
    }
    return value;
}

std::optional<Bytes> NVISOUtils::intToBCD(std::int64_t value, std::size_t maxLen, bool padLeft) {
    if (value < 0) return std::nullopt;
    // to_string of a non-negative value has no sign, so every character is a digit that
    // hexStr2Data accepts.
    std::string text = std::to_string(value);
    if (text.size() > maxLen) return std::nullopt;
    std::string fill(maxLen - text.size(), '0');
    // An odd maxLen gets its extra 0 nibble in front inside hexStr2Data, whatever padLeft says.
    // For example, (7, 3, no) builds "700", which is read as "0700" and gives 07 00.
    return hexStr2Data(padLeft ? fill + text : text + fill);
}

// --- Hexadecimal texts ---

std::uint8_t NVISOUtils::hexStr2byte(char c) {
    // A negative result from the platform parser means the character is not a hex digit.
    int v = platform::text::hexDigitValue(c);
    // 255 lies outside 0-15, so it cannot be mistaken for a digit value.
    return v < 0 ? 255 : static_cast<std::uint8_t>(v);
}

std::optional<Bytes> NVISOUtils::hexStr2Data(std::string_view text) {
    // An odd length is completed with a leading "0", so "ABC" is read as "0ABC" and gives 0A BC.
    if (text.size() % 2 == 1) return platform::text::fromHex("0" + std::string(text));
    return platform::text::fromHex(text);
}

std::string NVISOUtils::hexStringWithByte(std::uint8_t byte) { return platform::text::toHex(ByteView(&byte, 1)); }

std::string NVISOUtils::hexStringWithData(ByteView bytes) { return platform::text::toHex(bytes); }

// Shift 4 lies inside 1..5, so the optional always holds a value when dereferenced.
std::string NVISOUtils::integerToHexString(std::uint64_t value) { return *integer2UnsignedString(value, 4); }

std::optional<std::string> NVISOUtils::integer2UnsignedString(std::uint64_t value, int shift) {
    // The bounds keep every digit index within the 36-character table (2^5 = 32), and ensure each
    // shift moves value toward 0.
    if (shift < 1 || shift > 5) return std::nullopt;
    static constexpr char kNumberStringDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    // The mask selects one digit's worth of low bits; shift 4 gives 0xF.
    const std::uint64_t mask = (std::uint64_t{1} << shift) - 1;
    std::string out;
    // A do-while loop is used so that 0 still yields the single digit "0".
    do {
        out.push_back(kNumberStringDigits[value & mask]);
        value >>= shift;
    } while (value != 0);
    // Digits come out least significant first and are then reversed: 40706 with shift 4 produces
    // 2, 0, f, 9 and returns "9f02".
    std::reverse(out.begin(), out.end());
    return out;
}

// --- Integers in bytes ---

std::optional<Bytes> NVISOUtils::packIntToBytes(std::int32_t value, int len, bool bigEndian) {
    if (len < 0 || len > 4) return std::nullopt;
    // The unsigned copy makes the right shifts logical, so negative values pack as two's
    // complement bytes, for example FF FF for -1.
    const auto u = static_cast<std::uint32_t>(value);
    Bytes out(static_cast<std::size_t>(len));
    for (int k = 0; k < len; ++k) {
        // Byte k counted from the least significant end.
        auto b = static_cast<std::uint8_t>(u >> (8 * k));
        // Big-endian mirrors the index: 258 (0x102) in 2 bytes puts byte k = 0 (02) at position 1
        // and byte k = 1 (01) at position 0, giving 01 02.
        out[bigEndian ? static_cast<std::size_t>(len - 1 - k) : static_cast<std::size_t>(k)] = b;
    }
    return out;
}

std::optional<Bytes> NVISOUtils::packIntToBytes(std::int32_t value, bool bigEndian) {
    if (value < 0) return std::nullopt;
    // The width follows from the value; for example, 300 exceeds FF but fits within FFFF, so it
    // takes 2 bytes.
    int len = value <= 0xFF ? 1 : value <= 0xFFFF ? 2 : value <= 0xFFFFFF ? 3 : 4;
    return packIntToBytes(value, len, bigEndian);
}

std::int32_t NVISOUtils::unPackIntFromBytes(ByteView bytes, std::size_t /*offset*/, int len, bool bigEndian) {
    // Width is checked before any byte is read: above 4 gives -1, and zero or a negative width
    // gives 0.
    if (len > 4) return -1;
    if (len <= 0) return 0;
    // Reads are capped at the bytes present, so a short input composes fewer bytes instead of
    // reading past its end.
    const std::size_t n = std::min(static_cast<std::size_t>(len), bytes.size());
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // Little-endian walks from the last byte used toward the first, so the most significant
        // byte is always shifted in first: 02 01 little-endian gives 0x0102 = 258.
        std::uint8_t b = bigEndian ? bytes[i] : bytes[n - 1 - i];
        v = (v << 8) | b;
    }
    // A 4-byte value with its top bit set comes back negative through this cast.
    return static_cast<std::int32_t>(v);
}

// --- Padding of texts ---

std::optional<std::string> NVISOUtils::padleft(std::string_view text, std::size_t len, char ch) {
    return padText(text, len, ch, true);
}

std::optional<std::string> NVISOUtils::padright(std::string_view text, std::size_t len, char ch) {
    return padText(text, len, ch, false);
}

std::optional<std::string> NVISOUtils::zeropadWithString(std::string_view text, std::size_t len) {
    return padleft(text, len, '0');
}

std::string NVISOUtils::zeropadWithLong(std::int64_t value, int len) {
    // Clamping len to 1..9 keeps 10^len small and the digit count within len.
    len = std::clamp(len, 1, 9);
    std::int64_t modulus = 1;
    for (int i = 0; i < len; ++i) modulus *= 10;
    // Negative values become 0, and the modulus keeps the last len digits: (123456, 4) gives
    // "3456".
    std::string digits = std::to_string(value < 0 ? 0 : value % modulus);
    // The subtraction cannot underflow because value % 10^len has at most len digits: (7, 3) gives
    // "007".
    return std::string(static_cast<std::size_t>(len) - digits.size(), '0') + digits;
}

std::string NVISOUtils::strpadWithString(std::string_view text, std::size_t len) {
    // The length is measured in UTF-16 units like padText, but the text is neither trimmed nor
    // refused when longer.
    std::size_t n = textLength(text);
    return std::string(text) + std::string(n < len ? len - n : 0, ' ');
}

std::string NVISOUtils::zeropadRightWithString(std::string_view text, std::size_t len) {
    std::size_t n = textLength(text);
    return std::string(text) + std::string(n < len ? len - n : 0, '0');
}

std::string NVISOUtils::unpadStringRight(std::string_view text, char ch) {
    std::size_t end = text.size();
    while (end > 1 && text[end - 1] == ch) --end;
    return std::string(text.substr(0, end));
}

std::string NVISOUtils::unpadStringLeft(std::string_view text, char ch) {
    std::size_t start = 0;
    while (start + 1 < text.size() && text[start] == ch) ++start;
    return std::string(text.substr(start));
}

std::string NVISOUtils::trim(std::string_view text) {
    std::string out;
    // Only ' ' is removed, wherever it appears; tabs stay.
    for (char c : text) {
        if (c != ' ') out.push_back(c);
    }
    return out;
}

// --- Padding of byte strings ---

Bytes NVISOUtils::padLeft(ByteView bytes, std::size_t len, std::uint8_t padding) {
    // The pad count is 0 when the input already reaches len, so nothing is ever cut.
    Bytes out(bytes.size() < len ? len - bytes.size() : 0, padding);
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

Bytes NVISOUtils::padRight(ByteView bytes, std::size_t len, std::uint8_t padding) {
    Bytes out(bytes.begin(), bytes.end());
    if (out.size() < len) out.resize(len, padding);
    return out;
}

std::optional<Bytes> NVISOUtils::unpadLeft(ByteView bytes, std::uint8_t padding) {
    auto it = std::find_if(bytes.begin(), bytes.end(), [&](std::uint8_t b) { return b != padding; });
    // No non-pad byte was found, so an all-padding input or an empty one gives nothing.
    if (it == bytes.end()) return std::nullopt;
    return Bytes(it, bytes.end());
}

std::optional<Bytes> NVISOUtils::unpadRight(ByteView bytes, std::uint8_t padding) {
    std::size_t end = bytes.size();
    while (end > 0 && bytes[end - 1] == padding) --end;
    // Nothing is returned when every byte was padding, including for empty input.
    if (end == 0) return std::nullopt;
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(end));
}

// --- EBCDIC ---

Bytes NVISOUtils::ebcdicToAsciiBytes(ByteView bytes, std::size_t offset, std::size_t length) {
    Bytes out;
    // An offset at or past the end gives empty bytes; otherwise length is cut to what remains.
    if (offset >= bytes.size()) return out;
    length = std::min(length, bytes.size() - offset);
    out.reserve(length);
    // The table has 256 entries, so every byte value indexes inside it.
    for (std::size_t i = 0; i < length; ++i) out.push_back(EBCDIC2ASCII[bytes[offset + i]]);
    return out;
}

Bytes NVISOUtils::ebcdicToAsciiBytes(ByteView bytes) { return ebcdicToAsciiBytes(bytes, 0, bytes.size()); }

std::optional<std::string> NVISOUtils::ebcdicToAscii(ByteView bytes, std::size_t offset, std::size_t length) {
    Bytes converted = ebcdicToAsciiBytes(bytes, offset, length);
    std::string text(converted.begin(), converted.end());
    // Checking for UTF-8 rather than ASCII means bytes above 7F pass only where they happen to
    // form valid UTF-8 sequences.
    if (!platform::text::isValidUtf8(text)) return std::nullopt;
    return text;
}

std::optional<std::string> NVISOUtils::ebcdicToAscii(ByteView bytes) { return ebcdicToAscii(bytes, 0, bytes.size()); }

Bytes NVISOUtils::asciiDataToEbcdic(ByteView bytes) {
    Bytes out;
    out.reserve(bytes.size());
    for (std::uint8_t b : bytes) out.push_back(ASCII2EBCDIC[b]);
    return out;
}

Bytes NVISOUtils::asciiToEbcdic(std::string_view text) {
    // Any byte above 7F rejects the whole text with empty bytes, the same result as converting an
    // empty text.
    if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) > 0x7F; })) {
        return {};
    }
    return asciiDataToEbcdic(platform::text::asBytes(text));
}

// --- Bits ---

std::optional<bool> NVISOUtils::isBitSet(std::uint8_t byte, int bitPos) {
    if (bitPos < 1 || bitPos > 8) return std::nullopt;
    // bitPos 1 is the least significant bit: (0x04, 3) shifts right by 2 and gives true.
    return ((byte >> (bitPos - 1)) & 1) != 0;
}

Bytes NVISOUtils::fillWithByte(std::uint8_t byte, std::uint32_t count) { return Bytes(count, byte); }

std::set<std::uint32_t> NVISOUtils::initWithUIntegers(const std::vector<std::int64_t>& numbers) {
    std::set<std::uint32_t> out;
    // The cast keeps only the low 32 bits, so -1 becomes 4294967295 and 2^32 + 5 becomes 5; values
    // equal after the cast collapse into one set entry.
    for (std::int64_t n : numbers) out.insert(static_cast<std::uint32_t>(n));
    return out;
}

// Code page 1047 (EBCDIC Latin-1) to ISO 8859-1, except that EBCDIC 15 (NL) maps to 0A (LF)
// and EBCDIC 25 (LF) to 85 (NEL): the reverse of the usual pairing, which the readers use.
const std::uint8_t NVISOUtils::EBCDIC2ASCII[256] = {
    0x00, 0x01, 0x02, 0x03, 0x9C, 0x09, 0x86, 0x7F, 0x97, 0x8D, 0x8E, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12,
    0x13, 0x9D, 0x0A, 0x08, 0x87, 0x18, 0x19, 0x92, 0x8F, 0x1C, 0x1D, 0x1E, 0x1F, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85,
    0x17, 0x1B, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x05, 0x06, 0x07, 0x90, 0x91, 0x16, 0x93, 0x94, 0x95, 0x96, 0x04, 0x98,
    0x99, 0x9A, 0x9B, 0x14, 0x15, 0x9E, 0x1A, 0x20, 0xA0, 0xE2, 0xE4, 0xE0, 0xE1, 0xE3, 0xE5, 0xE7, 0xF1, 0xA2, 0x2E,
    0x3C, 0x28, 0x2B, 0x7C, 0x26, 0xE9, 0xEA, 0xEB, 0xE8, 0xED, 0xEE, 0xEF, 0xEC, 0xDF, 0x21, 0x24, 0x2A, 0x29, 0x3B,
    0x5E, 0x2D, 0x2F, 0xC2, 0xC4, 0xC0, 0xC1, 0xC3, 0xC5, 0xC7, 0xD1, 0xA6, 0x2C, 0x25, 0x5F, 0x3E, 0x3F, 0xF8, 0xC9,
    0xCA, 0xCB, 0xC8, 0xCD, 0xCE, 0xCF, 0xCC, 0x60, 0x3A, 0x23, 0x40, 0x27, 0x3D, 0x22, 0xD8, 0x61, 0x62, 0x63, 0x64,
    0x65, 0x66, 0x67, 0x68, 0x69, 0xAB, 0xBB, 0xF0, 0xFD, 0xFE, 0xB1, 0xB0, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70,
    0x71, 0x72, 0xAA, 0xBA, 0xE6, 0xB8, 0xC6, 0xA4, 0xB5, 0x7E, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0xA1,
    0xBF, 0xD0, 0x5B, 0xDE, 0xAE, 0xAC, 0xA3, 0xA5, 0xB7, 0xA9, 0xA7, 0xB6, 0xBC, 0xBD, 0xBE, 0xDD, 0xA8, 0xAF, 0x5D,
    0xB4, 0xD7, 0x7B, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0xAD, 0xF4, 0xF6, 0xF2, 0xF3, 0xF5, 0x7D,
    0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x51, 0x52, 0xB9, 0xFB, 0xFC, 0xF9, 0xFA, 0xFF, 0x5C, 0xF7, 0x53, 0x54,
    0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0xB2, 0xD4, 0xD6, 0xD2, 0xD3, 0xD5, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36,
    0x37, 0x38, 0x39, 0xB3, 0xDB, 0xDC, 0xD9, 0xDA, 0x9F,
};

// The exact inverse of EBCDIC2ASCII.
const std::uint8_t NVISOUtils::ASCII2EBCDIC[256] = {
    0x00, 0x01, 0x02, 0x03, 0x37, 0x2D, 0x2E, 0x2F, 0x16, 0x05, 0x15, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12,
    0x13, 0x3C, 0x3D, 0x32, 0x26, 0x18, 0x19, 0x3F, 0x27, 0x1C, 0x1D, 0x1E, 0x1F, 0x40, 0x5A, 0x7F, 0x7B, 0x5B, 0x6C,
    0x50, 0x7D, 0x4D, 0x5D, 0x5C, 0x4E, 0x6B, 0x60, 0x4B, 0x61, 0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8,
    0xF9, 0x7A, 0x5E, 0x4C, 0x7E, 0x6E, 0x6F, 0x7C, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xD1, 0xD2,
    0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xAD, 0xE0, 0xBD, 0x5F,
    0x6D, 0x79, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98,
    0x99, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xC0, 0x4F, 0xD0, 0xA1, 0x07, 0x20, 0x21, 0x22, 0x23, 0x24,
    0x25, 0x06, 0x17, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x09, 0x0A, 0x1B, 0x30, 0x31, 0x1A, 0x33, 0x34, 0x35, 0x36, 0x08,
    0x38, 0x39, 0x3A, 0x3B, 0x04, 0x14, 0x3E, 0xFF, 0x41, 0xAA, 0x4A, 0xB1, 0x9F, 0xB2, 0x6A, 0xB5, 0xBB, 0xB4, 0x9A,
    0x8A, 0xB0, 0xCA, 0xAF, 0xBC, 0x90, 0x8F, 0xEA, 0xFA, 0xBE, 0xA0, 0xB6, 0xB3, 0x9D, 0xDA, 0x9B, 0x8B, 0xB7, 0xB8,
    0xB9, 0xAB, 0x64, 0x65, 0x62, 0x66, 0x63, 0x67, 0x9E, 0x68, 0x74, 0x71, 0x72, 0x73, 0x78, 0x75, 0x76, 0x77, 0xAC,
    0x69, 0xED, 0xEE, 0xEB, 0xEF, 0xEC, 0xBF, 0x80, 0xFD, 0xFE, 0xFB, 0xFC, 0xBA, 0xAE, 0x59, 0x44, 0x45, 0x42, 0x46,
    0x43, 0x47, 0x9C, 0x48, 0x54, 0x51, 0x52, 0x53, 0x58, 0x55, 0x56, 0x57, 0x8C, 0x49, 0xCD, 0xCE, 0xCB, 0xCF, 0xCC,
    0xE1, 0x70, 0xDD, 0xDE, 0xDB, 0xDC, 0x8D, 0x8E, 0xDF,
};

}  // namespace mx
