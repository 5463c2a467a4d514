// Text lengths in UTF-16 code units (the unit text fields count in) and a deterministic
// estimate of how much room a text needs, so layouts and tests never depend on a font file.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"

namespace platform::ui {

// Decodes UTF-8 into code points; malformed bytes become U+FFFD.
std::vector<char32_t> codePoints(std::string_view utf8);
std::string toUtf8(char32_t cp);
std::string toUtf8(const std::vector<char32_t>& cps, std::size_t from = 0, std::size_t to = std::string::npos);

// Length in UTF-16 code units.
std::size_t utf16Length(std::string_view utf8);
// The first `units` UTF-16 code units (never splits a surrogate pair).
std::string utf16Prefix(std::string_view utf8, std::size_t units);
// Replaces `range` (UTF-16 units, clamped to the text) by `replacement`.
std::string utf16Replace(std::string_view utf8, TextRange range, std::string_view replacement);

// True for code points drawn at full width (CJK ideographs, kana, hangul, full-width forms).
bool isWide(char32_t cp);

class TextMetrics {
  public:
    // Advance of one code point: the font size for wide characters, a fixed share of it otherwise.
    static double advance(char32_t cp, const Font& font);
    // The CJK face's ascent plus descent (1.16 + 0.29 em), rounded up.
    static double lineHeight(const Font& font) { return font.size * 1.45; }
    // Breaks `text` into lines no wider than `maxWidth` (0: no limit), at spaces where possible
    // and between any two wide characters; explicit line breaks are kept.
    static std::vector<std::string> wrap(std::string_view text, const Font& font, double maxWidth);
    // The same with the advances of a real font.
    static std::vector<std::string> wrap(std::string_view text, double maxWidth,
                                         const std::function<double(char32_t)>& advance);
    // The size of the wrapped text.
    static Size measure(std::string_view text, const Font& font, double maxWidth = 0);
};

}  // namespace platform::ui
