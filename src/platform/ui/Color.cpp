/*
 * Parses six-digit hexadecimal colour text into a Color. fromHex gives nothing for malformed text,
 * and the hex overloads substitute a fallback instead; the one-argument overload's fallback is
 * Color{}, which is opaque black.
 */
#include "platform/ui/Color.h"

#include <cctype>

namespace platform::ui {

std::optional<Color> Color::fromHex(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    // Only one prefix is stripped, so "#0x14b9d5" keeps its "0x" and fails the length check.
    if (text.starts_with("#")) {
        text.remove_prefix(1);
    } else if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
    }
    // Eight digits carrying alpha are refused as well.
    if (text.size() != 6) return std::nullopt;
    int v[6];
    for (int i = 0; i < 6; ++i) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        if (c >= '0' && c <= '9') {
            v[i] = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            v[i] = c - 'a' + 10;
        } else {
            return std::nullopt;
        }
    }
    // Each pair is its high digit times 16 plus the low digit: "14" gives 1*16+4 = 20, so r =
    // 20/255.
    return rgb(v[0] * 16 + v[1], v[2] * 16 + v[3], v[4] * 16 + v[5]);
}

Color Color::hex(std::string_view text, Color fallback) { return fromHex(text).value_or(fallback); }
Color Color::hex(std::string_view text) { return fromHex(text).value_or(Color{}); }

}  // namespace platform::ui
