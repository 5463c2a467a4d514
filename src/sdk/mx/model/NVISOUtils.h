// Byte work of the MX-series SDK: packed decimal (BCD), hexadecimal texts, integer packing,
// padding of texts and byte strings, EBCDIC conversion and a bit test. Stateless; every
// operation may run on any thread. Reads never go past the bytes they are given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/mx/model/Bytes.h"

namespace mx {

class NVISOUtils {
  public:
    // --- Packed decimal ---
    // ⌈n/2⌉ bytes for n digits, first digit in the high nibble. For odd n, `padLeft` puts a 0
    // nibble first ("123" → 01 23), otherwise the last low nibble is 0 ("123" → 12 30).
    // Nothing when the text holds a character that is not a decimal digit.
    static std::optional<Bytes> str2bcd(std::string_view digits, bool padLeft);
    // As str2bcd with the hexadecimal digits 0-9, A-F in either case ("1aF" → 01 AF).
    static std::optional<Bytes> str2hbcd(std::string_view hexDigits, bool padLeft);
    // `digitCount` nibbles from byte `offset` as upper-case hexadecimal digits, high nibble
    // first; for odd counts `padLeft` skips the first (high) nibble. Nothing when the nibbles
    // run past the end of `bytes`.
    static std::optional<std::string> bcd2str(ByteView bytes, std::size_t offset, std::size_t digitCount, bool padLeft);
    // The text of bcd2str read as a decimal integer: its leading decimal digits, a letter ends
    // the number, no digit (or no text) gives 0 ("00 12" → 12, "0A 12" → 0).
    static std::int64_t bcdToInt(ByteView bytes, std::size_t offset, std::size_t digitCount, bool padLeft);
    // The decimal text of a non-negative integer filled with "0" to `maxLen` digits on the left
    // (padLeft) or right, packed as BCD with a 0 nibble in front for odd lengths:
    // (12, 4, yes) → 00 12; (12, 4, no) → 12 00. Nothing when the text is longer than maxLen
    // or the integer is negative.
    static std::optional<Bytes> intToBCD(std::int64_t value, std::size_t maxLen, bool padLeft);

    // --- Hexadecimal texts ---
    // 0-9 → 0-9, a-f and A-F → 10-15, any other character → 255.
    static std::uint8_t hexStr2byte(char c);
    // Two characters a byte, first in the high nibble; an odd length is read with a "0" in
    // front; empty text gives empty bytes. Nothing for a character that is not a hex digit.
    static std::optional<Bytes> hexStr2Data(std::string_view text);
    static std::string hexStringWithByte(std::uint8_t byte);
    // Two upper-case digits a byte, no separators.
    static std::string hexStringWithData(ByteView bytes);
    // Lower-case hexadecimal without leading zeros (0 → "0", 40706 → "9f02").
    static std::string integerToHexString(std::uint64_t value);
    // The digits of `value` in base 2^shift (shift 1..5) from the digits 0-9a-z, most
    // significant first, without leading zeros. Nothing for another shift.
    static std::optional<std::string> integer2UnsignedString(std::uint64_t value, int shift);

    // --- Integers in bytes ---
    // The low `len` bytes of the 32-bit two's-complement form, most significant first when
    // bigEndian (258, 2 → 01 02; -1, 2 → FF FF). Nothing for a width above 4 or below 0.
    static std::optional<Bytes> packIntToBytes(std::int32_t value, int len, bool bigEndian);
    // The fewest bytes that hold a non-negative value (1 up to FF, 2 up to FFFF, …); nothing
    // for a negative value.
    static std::optional<Bytes> packIntToBytes(std::int32_t value, bool bigEndian);
    // The first `len` bytes composed as an unsigned number and returned as signed 32-bit;
    // 0 for len 0, -1 for a width above 4. Every caller reads from the start of its input, so
    // `offset` is not applied. A shorter input composes the bytes it has.
    static std::int32_t unPackIntFromBytes(ByteView bytes, std::size_t offset, int len, bool bigEndian);

    // --- Padding of texts (lengths count UTF-16 code units, as the reader's texts do) ---
    // White space trimmed from both ends, then `ch` put in front (padleft) or appended
    // (padright) up to `len`; nothing when the trimmed text is already longer.
    static std::optional<std::string> padleft(std::string_view text, std::size_t len, char ch);
    static std::optional<std::string> padright(std::string_view text, std::size_t len, char ch);
    static std::optional<std::string> zeropadWithString(std::string_view text, std::size_t len);
    // The last `len` (1..9) decimal digits of a non-negative integer, filled with "0" on the left.
    static std::string zeropadWithLong(std::int64_t value, int len);
    // Spaces appended until the text has at least `len` characters; never cut.
    static std::string strpadWithString(std::string_view text, std::size_t len);
    static std::string zeropadRightWithString(std::string_view text, std::size_t len);
    // The trailing (leading) run of `ch` removed; a text made only of `ch` keeps one of them.
    static std::string unpadStringRight(std::string_view text, char ch);
    static std::string unpadStringLeft(std::string_view text, char ch);
    // Every space removed, inside the text too.
    static std::string trim(std::string_view text);

    // --- Padding of byte strings ---
    // Shorter than len: (len − count) pad bytes first (padLeft) or last (padRight); otherwise
    // unchanged (never cut).
    static Bytes padLeft(ByteView bytes, std::size_t len, std::uint8_t padding);
    static Bytes padRight(ByteView bytes, std::size_t len, std::uint8_t padding);
    // The bytes after the leading (before the trailing) run of pad bytes; nothing when
    // nothing is left.
    static std::optional<Bytes> unpadLeft(ByteView bytes, std::uint8_t padding);
    static std::optional<Bytes> unpadRight(ByteView bytes, std::uint8_t padding);

    // --- EBCDIC (code page 1047, with NL 15 ↔ 0A and LF 25 ↔ 85) ---
    static const std::uint8_t EBCDIC2ASCII[256];
    static const std::uint8_t ASCII2EBCDIC[256];
    // `length` bytes from `offset`, each replaced by its EBCDIC2ASCII entry (cut at the end of
    // the input).
    static Bytes ebcdicToAsciiBytes(ByteView bytes, std::size_t offset, std::size_t length);
    static Bytes ebcdicToAsciiBytes(ByteView bytes);
    // The converted bytes as UTF-8 text; nothing when they are not valid UTF-8.
    static std::optional<std::string> ebcdicToAscii(ByteView bytes, std::size_t offset, std::size_t length);
    static std::optional<std::string> ebcdicToAscii(ByteView bytes);
    static Bytes asciiDataToEbcdic(ByteView bytes);
    // The text's bytes converted; empty bytes for a text that is not plain ASCII.
    static Bytes asciiToEbcdic(std::string_view text);

    // --- Bits ---
    // Whether bit (bitPos − 1) is set, bitPos 1 being the least significant; nothing for a
    // position outside 1..8 ("parameter 'bitPos' must be between 1 and 8").
    static std::optional<bool> isBitSet(std::uint8_t byte, int bitPos);

    // `count` copies of `byte`.
    static Bytes fillWithByte(std::uint8_t byte, std::uint32_t count);
    // The set of the numbers' unsigned values.
    static std::set<std::uint32_t> initWithUIntegers(const std::vector<std::int64_t>& numbers);
};

}  // namespace mx
