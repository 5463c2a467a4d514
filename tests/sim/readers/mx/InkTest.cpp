// Text on the emulated reader's dots: a line as high as its font keeps whole glyphs.
#include <gtest/gtest.h>

#include <algorithm>

#include "sim/readers/mx/MxDisplayReader.h"
#include "sim/readers/mx/MxInk.h"

namespace {

long inkedDots(const sim::MxInkLine& line) { return std::count(line.dots.begin(), line.dots.end(), true); }

// The first and last inked rows (-1 when none).
std::pair<int, int> inkedRows(const sim::MxInkLine& line) {
    int top = -1, bottom = -1;
    for (int y = 0; y < line.height; ++y)
        for (int x = 0; x < line.width; ++x)
            if (line.at(x, y)) {
                if (top < 0) top = y;
                bottom = y;
            }
    return {top, bottom};
}

TEST(MxInk, ALineAsHighAsItsFontKeepsWholeGlyphs) {
    const int font = sim::MxDisplayReader::kFontDots;
    for (const char* text : {"查询", "撤销", "余额查询", "消费", "退货设置", "签到打印"}) {
        auto line = sim::mxInkText(text, font, font, 384);
        auto roomy = sim::mxInkText(text, font, font * 3, 384);
        ASSERT_GT(inkedDots(roomy), 0) << text;
        EXPECT_EQ(inkedDots(line), inkedDots(roomy)) << text;  // nothing cut at the top or the bottom
        auto [top, bottom] = inkedRows(line);
        EXPECT_GE(top, 0) << text;
        EXPECT_LE(bottom, font - 1) << text;
    }
}

}  // namespace
