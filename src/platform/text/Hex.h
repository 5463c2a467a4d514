// Hexadecimal text of byte strings, two digits a byte, no separators.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/text/Bytes.h"

namespace platform::text {

enum class HexCase { upper, lower };

std::string toHex(ByteView bytes, HexCase letters = HexCase::upper);
inline std::string toHex(std::string_view bytes, HexCase letters = HexCase::upper) {
    return toHex(ByteView(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), letters);
}

// Reads hexadecimal text (either case). Returns nothing on an odd length or a character
// that is not a hexadecimal digit; empty text gives empty bytes.
std::optional<Bytes> fromHex(std::string_view text);

// The value of one hexadecimal digit, or -1.
int hexDigitValue(char c);

}  // namespace platform::text
