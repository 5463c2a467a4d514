// Text as the emulated reader's screen and printer put it on their dots: one line drawn with the
// platform's text renderer and reduced to ink (a dot is inked where the glyph covers at least
// half of it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/readers/mx/MxFrame.h"

namespace sim {

// Dots of one line of text: width × height, row by row, true where inked.
struct MxInkLine {
    int width = 0;
    int height = 0;
    std::vector<bool> dots;

    bool at(int x, int y) const { return dots[static_cast<std::size_t>(y) * width + x]; }
};

// `text` in one line `height` dots high, the font `fontDots` high; at most `maxWidth` dots wide
// (the rest is cut off).
MxInkLine mxInkText(const std::string& text, int fontDots, int height, int maxWidth);
// The width `text` takes in that font, in dots.
int mxTextWidth(const std::string& text, int fontDots);

}  // namespace sim
