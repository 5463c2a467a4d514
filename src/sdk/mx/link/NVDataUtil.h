// Byte helpers of the audio modem.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "sdk/mx/model/Bytes.h"

namespace mx {

class NVDataUtil {
  public:
    static void appendByte(std::uint8_t byte, Bytes& data) { data.push_back(byte); }
    // The value of one hexadecimal digit (0-9, a-f, A-F); 255 for any other character.
    static std::uint8_t hexStr2byte(char c);
    // Two characters a byte, high digit first; none for odd-length text. A character that is
    // no digit counts as 255 in high * 16 + low, truncated to a byte.
    static std::optional<Bytes> hexStr2Data(std::optional<std::string_view> text);
};

}  // namespace mx
