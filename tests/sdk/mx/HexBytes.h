// Test helper: bytes from hexadecimal text with optional spaces and bars ("0A FF | 12").
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "platform/text/Bytes.h"

namespace mx::test {

// Digits pair high nibble first; spaces and bars are skipped anywhere, even inside a byte ("0|A"
// gives 0x0A). Any other character throws, a lone trailing digit throws, and empty text gives no
// bytes.
inline platform::Bytes hexBytes(std::string_view text) {
    platform::Bytes out;
    int high = -1;
    for (char c : text) {
        if (c == ' ' || c == '|') continue;
        int v = (c >= '0' && c <= '9')   ? c - '0'
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                         : -1;
        if (v < 0) throw std::invalid_argument("not hex");
        if (high < 0) {
            high = v;
        } else {
            // 'F' then 'F' gives 15 << 4 | 15 = 0xFF.
            out.push_back(static_cast<std::uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    if (high >= 0) throw std::invalid_argument("odd hex");
    return out;
}

}  // namespace mx::test
