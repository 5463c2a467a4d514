/*
 * Converts hexadecimal text to bytes for the audio modem.
 */
#include "sdk/mx/link/NVDataUtil.h"

namespace mx {

std::uint8_t NVDataUtil::hexStr2byte(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
    return 255;
}

std::optional<Bytes> NVDataUtil::hexStr2Data(std::optional<std::string_view> text) {
    // Missing text gives none; empty text gives empty bytes.
    if (!text || text->size() % 2 != 0) return std::nullopt;
    Bytes out;
    out.reserve(text->size() / 2);
    for (std::size_t i = 0; i < text->size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(hexStr2byte((*text)[i]) * 16 + hexStr2byte((*text)[i + 1])));
    return out;
}

}  // namespace mx
