/*
 * Decodes UTF-8 into code points and encodes them back, counts and edits text in UTF-16 code
 * units, and estimates text width from a per-code-point advance so wrapping needs no font file.
 * Each function decodes with codePoints, works on the code-point vector, and re-encodes slices
 * with toUtf8. UTF-16 offsets map to code-point indexes by counting one unit per code point below
 * U+10000 and two above. wrap splits the text at newlines and fills each line greedily by advance.
 * measure sums the advances of each wrapped line for the width and multiplies lineHeight by the
 * line count for the height.
 */
#include "platform/ui/TextMetrics.h"

#include <algorithm>

namespace platform::ui {

// The lead byte picks the sequence length and its payload bits, and each following byte must match
// 10xxxxxx; on a bad or truncated sequence only the lead byte becomes U+FFFD and decoding resumes
// at the next byte, so "\xC3A" gives U+FFFD then 'A'.
std::vector<char32_t> codePoints(std::string_view s) {
    std::vector<char32_t> out;
    // Each step consumes at least one byte, so there are never more code points than bytes.
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        int extra = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            // The size check catches a sequence cut off by the end of the string.
            if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            // Example: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

// The range picks one to four bytes; the lead byte carries the high bits and each later byte six
// bits, e.g. U+20AC gives E2 82 AC.
std::string toUtf8(char32_t cp) {
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

std::string toUtf8(const std::vector<char32_t>& cps, std::size_t from, std::size_t to) {
    std::string out;
    // Clamping lets the default npos mean "to the end"; a `from` at or past `to` gives an empty
    // string.
    to = std::min(to, cps.size());
    for (std::size_t i = from; i < to; ++i) out += toUtf8(cps[i]);
    return out;
}

// Code points above U+FFFF take a surrogate pair in UTF-16.
static std::size_t units(char32_t cp) { return cp >= 0x10000 ? 2 : 1; }

std::size_t utf16Length(std::string_view s) {
    std::size_t n = 0;
    for (char32_t cp : codePoints(s)) n += units(cp);
    return n;
}

// Index of the first code point at or after UTF-16 offset `u` (rounded up inside a pair).
static std::size_t indexAtUnit(const std::vector<char32_t>& cps, std::size_t u) {
    // Example: cps {'a', U+1F600, 'b'} and u = 2: at is 1 after 'a' and 3 after the pair, so it
    // returns 2, the index of 'b'; offsets past the end give cps.size().
    std::size_t at = 0;
    std::size_t i = 0;
    while (i < cps.size() && at < u) at += units(cps[i++]);
    return i;
}

std::string utf16Prefix(std::string_view s, std::size_t n) {
    auto cps = codePoints(s);
    // Rounds down instead: a code point that would pass n is left out, so the example above with n
    // = 2 gives only "a".
    std::size_t at = 0;
    std::size_t i = 0;
    while (i < cps.size() && at + units(cps[i]) <= n) at += units(cps[i++]);
    return toUtf8(cps, 0, i);
}

std::string utf16Replace(std::string_view s, TextRange range, std::string_view replacement) {
    auto cps = codePoints(s);
    std::size_t from = indexAtUnit(cps, range.location);
    // Both ends round up past a split pair and clamp to the end, so a range past the text appends
    // the replacement.
    std::size_t to = indexAtUnit(cps, range.location + range.length);
    return toUtf8(cps, 0, from) + std::string(replacement) + toUtf8(cps, to);
}

bool isWide(char32_t cp) {
    return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
           (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
           (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD);
}

// Example at size 14: a wide character 14, a space 4.2, any other 8.12, or 8.68 when bold.
double TextMetrics::advance(char32_t cp, const Font& font) {
    if (isWide(cp)) return font.size;
    if (cp == ' ') return font.size * 0.3;
    return font.size * (font.bold ? 0.62 : 0.58);
}

std::vector<std::string> TextMetrics::wrap(std::string_view text, const Font& font, double maxWidth) {
    // The lambda holds `font` by reference and lives only for this call.
    return wrap(text, maxWidth, [&font](char32_t cp) { return advance(cp, font); });
}

std::vector<std::string> TextMetrics::wrap(std::string_view text, double maxWidth,
                                           const std::function<double(char32_t)>& advanceOf) {
    std::vector<std::string> lines;
    auto cps = codePoints(text);
    std::size_t start = 0;
    // Together with the break below, text ending in '\n' gets a final empty line: "a\n" gives
    // {"a", ""}, and empty text gives one empty line.
    while (start <= cps.size()) {
        std::size_t end = start;
        while (end < cps.size() && cps[end] != '\n') ++end;
        // Lay out cps[start, end) into lines.
        std::size_t ls = start;
        // A blank segment still counts as one line.
        if (ls == end) lines.emplace_back();
        while (ls < end) {
            double w = 0;
            std::size_t i = ls;
            std::size_t lastBreak = std::string::npos;  // index after which a break is allowed
            while (i < end) {
                double a = advanceOf(cps[i]);
                // A maxWidth of 0 or less means no limit; the i > ls test places a character wider
                // than the limit alone, so every line takes at least one and the loop advances.
                if (maxWidth > 0 && w + a > maxWidth && i > ls) break;
                w += a;
                // A break is allowed after a space or a wide character.
                if (cps[i] == ' ' || isWide(cps[i])) lastBreak = i;
                ++i;
            }
            std::size_t cut = i;
            // Only when the line stopped inside the segment on a character that itself allows no
            // break: with advance 1 and maxWidth 4, "ab cd" fills "ab c", 'd' overflows, so cut
            // moves to 3 and the lines are "ab" and "cd".
            if (i < end && lastBreak != std::string::npos && lastBreak + 1 > ls && cps[i] != ' ' && !isWide(cps[i])) {
                cut = lastBreak + 1;
            }
            // Spaces at the cut are trimmed from this line's end and skipped at the next line's
            // start.
            std::string line = toUtf8(cps, ls, cut);
            while (!line.empty() && line.back() == ' ') line.pop_back();
            lines.push_back(line);
            ls = cut;
            while (ls < end && cps[ls] == ' ') ++ls;
        }
        // Past the last segment; otherwise the next segment starts after the newline.
        if (end >= cps.size()) break;
        start = end + 1;
    }
    return lines;
}

// Example: "ab" at size 10 with no limit and no bold gives width 11.6 and height 14.5.
Size TextMetrics::measure(std::string_view text, const Font& font, double maxWidth) {
    auto lines = wrap(text, font, maxWidth);
    double w = 0;
    for (const auto& l : lines) {
        double lw = 0;
        for (char32_t cp : codePoints(l)) lw += advance(cp, font);
        w = std::max(w, lw);
    }
    return {w, lineHeight(font) * static_cast<double>(lines.size())};
}

}  // namespace platform::ui
