// Fonts as the views describe them: a point size and a weight. The renderer maps them onto
// one CJK-capable face so Chinese and Latin text draw alike.
#pragma once

namespace platform::ui {

struct Font {
    double size = 17;
    bool bold = false;

    static Font system(double size) { return {size, false}; }
    static Font boldSystem(double size) { return {size, true}; }
    bool operator==(const Font&) const = default;
};

enum class TextAlignment { Left, Center, Right };

}  // namespace platform::ui
