#include "sim/readers/mx/MxInk.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>

#include "platform/ui/Canvas.h"
#include "platform/ui/Renderer.h"

namespace sim {

int mxTextWidth(const std::string& text, int fontDots) {
    const auto size = platform::ui::Renderer::measureText(text, platform::ui::Font::system(fontDots));
    return static_cast<int>(std::ceil(size.width));
}

namespace {

// `text` drawn in a line box `height` dots high with `pad` dots of room above and below it, so
// that nothing the font draws outside the box is lost.
platform::ui::Image drawPadded(const std::string& text, int width, int fontDots, int height, int pad) {
    const platform::ui::Rect box{0, static_cast<double>(pad), static_cast<double>(width), static_cast<double>(height)};
    return platform::ui::Renderer::drawImage(
        {box.width, static_cast<double>(height + 2 * pad)}, 1.0, [&](platform::ui::Canvas& canvas) {
            canvas.text(text, box, platform::ui::Font::system(fontDots), platform::ui::Color::black(),
                        platform::ui::TextAlignment::Left, 1);
        });
}

bool inked(const platform::ui::Image& image, int x, int y) {
    return image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4 + 3] >= 128;
}

// The first row of the padded drawing that goes to the line's top row: the one that centres the
// ink of ideographs in the line, or keeps their tops when they are taller than the line. Every line of a
// font and height starts at the same row, so baselines agree.
int firstRow(int fontDots, int height, int pad) {
    static std::mutex mutex;
    static std::map<std::pair<int, int>, int> rows;
    std::lock_guard lock(mutex);
    if (auto it = rows.find({fontDots, height}); it != rows.end()) return it->second;
    const std::string reference = "国查撤销消费余额询";  // ideographs, which fill the font's square
    const int width = mxTextWidth(reference, fontDots);
    const auto image = drawPadded(reference, width, fontDots, height, pad);
    int top = image.height, bottom = -1;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (inked(image, x, y)) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    const int ink = bottom - top + 1;
    const int row = bottom < 0 ? pad : top - std::max(0, (height - ink) / 2);
    rows[{fontDots, height}] = row;
    return row;
}

}  // namespace

MxInkLine mxInkText(const std::string& text, int fontDots, int height, int maxWidth) {
    MxInkLine line;
    line.width = std::clamp(mxTextWidth(text, fontDots), 0, std::max(0, maxWidth));
    line.height = std::max(0, height);
    line.dots.assign(static_cast<std::size_t>(line.width) * line.height, false);
    if (line.width == 0 || line.height == 0) return line;
    const int pad = fontDots;
    const auto image = drawPadded(text, line.width, fontDots, line.height, pad);
    const int first = firstRow(fontDots, line.height, pad);
    for (int y = 0; y < line.height && first + y < image.height; ++y) {
        for (int x = 0; x < std::min(line.width, image.width); ++x)
            line.dots[static_cast<std::size_t>(y) * line.width + x] = inked(image, x, first + y);
    }
    return line;
}

}  // namespace sim
