// RGBA colours with components in 0..1, plus the hex forms screens are styled with.
#pragma once

#include <optional>
#include <string_view>

namespace platform::ui {

struct Color {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 1;

    static Color rgb(int r, int g, int b, double a = 1.0) { return {r / 255.0, g / 255.0, b / 255.0, a}; }
    // "14b9d5", "#14B9D5" or "0x14b9d5": six hexadecimal digits; anything else gives nothing.
    static std::optional<Color> fromHex(std::string_view text);
    // Same, falling back to `fallback` for malformed text.
    static Color hex(std::string_view text, Color fallback);
    static Color hex(std::string_view text);

    static Color clear() { return {0, 0, 0, 0}; }
    static Color white() { return {1, 1, 1, 1}; }
    static Color black() { return {0, 0, 0, 1}; }
    static Color gray(double level, double a = 1.0) { return {level, level, level, a}; }

    Color withAlpha(double alpha) const { return {r, g, b, alpha}; }
    bool isClear() const { return a <= 0; }
    bool operator==(const Color&) const = default;
};

}  // namespace platform::ui
