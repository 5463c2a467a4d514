// The driver's stateless helpers: hexadecimal and character conversions with the reader
// protocol's own digit rule, the frame check byte, the date stamps of the chip command, the
// TLV reader for answer payloads, the bitmap helpers and single-DES through TripleDES.
// Texts are UTF-8; where a rule counts characters it counts UTF-16 code units, as the
// reader protocol's texts are defined. Every operation may run on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/Bytes.h"
#include "sdk/dacoria/DCTypes.h"

namespace dacoria {

using platform::Bytes;
using platform::ByteView;

// The digit value of one character: 0-9, A-F and a-f; -1 for anything else.
int getHexChar(char16_t c);

class DCCommon {
  public:
    // Exclusive-or of data[2] .. data[datalen - 2]; 0 when datalen is 3 or less. A frame
    // ends with its end byte and then this check byte, so the length passed is the frame's
    // length without the check byte. Bytes beyond `data` are not read.
    static std::uint8_t LRC_Check(ByteView data, std::uint32_t datalen);

    // The current date and time on the platform clock, in the device's time zone ("yyMMdd", "HHmmss").
    static std::string DateTime_Now(std::string_view pattern);

    // The first two digits of `text` (a leading "0" for an odd length) as one byte value,
    // by the reader's digit rule (letters other than A-F count as their code minus 87).
    // 0 for the empty text.
    static std::int32_t ToHex(std::string_view text);

    // Bytes of hexadecimal text (a leading "0" for an odd length), by the reader's digit
    // rule. Nothing for more than 2048 characters.
    static std::optional<Bytes> getHexBytes(std::string_view text);

    // The bytes up to the first zero byte of hexadecimal text, read as UTF-8; nothing when
    // they are not valid UTF-8. A last odd digit is ignored.
    static std::optional<std::string> stringFromHexString(std::string_view text);

    // The contents of the file `name` in the application's documents folder; nothing when
    // it cannot be read or the name is not a plain file name.
    static std::optional<Bytes> plistReadStr(std::string_view name);

    // One byte per character (the low 8 bits of each UTF-16 code unit). Nothing for more
    // than 1000 characters or invalid UTF-8.
    static std::optional<Bytes> getHexFromAscll(std::string_view text);
    // The same bytes as lower-case hexadecimal text.
    static std::optional<std::string> getAscllFromString(std::string_view text);
    // Each pair of digits of `hex` as one character code (getHexChar of each digit, kept to
    // 16 bits). Nothing for an odd length or more than 1000 characters.
    static std::optional<std::string> getStringFromAscll(std::string_view hex);

    // Lower-case hexadecimal text of `bytes`, no separators.
    static std::string bytess(ByteView bytes);

    // Single DES (ECB, no padding) under the first 8 bytes of the hexadecimal key text.
    // Nothing when the key text has fewer than 8 characters or gives fewer than 8 bytes, or
    // when the data is not whole 8-byte blocks.
    static std::optional<Bytes> encrypt(ByteView data, std::string_view keyHex);
    static std::optional<Bytes> decrypt(ByteView data, std::string_view keyHex);

    // The TLV elements of an answer (one-byte tags, or two bytes after 5F, 9F and DF; a
    // length byte, or 81 and a length byte): key = the tag in upper-case hexadecimal without
    // leading zeros, value = the value bytes in upper-case hexadecimal. A later element
    // replaces an earlier one with the same tag. Reading stops at an element that would run
    // past the end; the elements before it are kept.
    static Dictionary ResolveTLV(ByteView data);

    // An 8-byte bitmap in which number n (1 to 64) sets bit n counted from the most
    // significant bit of the first byte; other numbers are ignored.
    static Bytes bytearrFromArray(const std::vector<int>& numbers);
    // The bits of each byte as "1" and "0", most significant first, then a line feed.
    static std::string bytearrToStr(ByteView bytes);
};

}  // namespace dacoria
