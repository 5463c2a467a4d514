// Conversions between UTF-8 (the system's text) and the byte encodings readers and servers
// use. Invalid input in either direction gives nothing, never a partial or substituted text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text/Bytes.h"

namespace platform::text {

enum class Encoding { utf8, gb18030, isoLatin1, ascii };

// Bytes in `from` → UTF-8 text. Nothing when the bytes are not valid in that encoding.
std::optional<std::string> decode(ByteView bytes, Encoding from);
// UTF-8 text → bytes in `to`. Nothing when the text is not valid UTF-8 or holds a character
// that `to` cannot represent.
std::optional<Bytes> encode(std::string_view utf8, Encoding to);

// Well-formed UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
bool isValidUtf8(std::string_view text);
// Characters counted as Unicode code points, or as UTF-16 code units; nothing for invalid UTF-8.
std::optional<std::size_t> codePointCount(std::string_view utf8);
std::optional<std::size_t> utf16Length(std::string_view utf8);

// UTF-8 text as UTF-16 code units and back; nothing for invalid input (an unpaired surrogate
// on the way back).
std::optional<std::u16string> toUtf16(std::string_view utf8);
std::optional<std::string> toUtf8(std::u16string_view utf16);

inline ByteView asBytes(std::string_view s) {
    return ByteView(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

}  // namespace platform::text
