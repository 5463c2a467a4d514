#include "sim/readers/mx/MxInk.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Canvas.h"
#include "platform/ui/Renderer.h"

namespace sim {

int mxTextWidth(const std::string& text, int fontDots) {
    const auto size = platform::ui::Renderer::measureText(text, platform::ui::Font::system(fontDots));
    return static_cast<int>(std::ceil(size.width));
}

MxInkLine mxInkText(const std::string& text, int fontDots, int height, int maxWidth) {
    MxInkLine line;
    line.width = std::clamp(mxTextWidth(text, fontDots), 0, std::max(0, maxWidth));
    line.height = std::max(0, height);
    line.dots.assign(static_cast<std::size_t>(line.width) * line.height, false);
    if (line.width == 0 || line.height == 0) return line;
    const platform::ui::Rect box{0, 0, static_cast<double>(line.width), static_cast<double>(line.height)};
    const auto image =
        platform::ui::Renderer::drawImage({box.width, box.height}, 1.0, [&](platform::ui::Canvas& canvas) {
            canvas.text(text, box, platform::ui::Font::system(fontDots), platform::ui::Color::black(),
                        platform::ui::TextAlignment::Left, 1);
        });
    for (int y = 0; y < std::min(line.height, image.height); ++y) {
        for (int x = 0; x < std::min(line.width, image.width); ++x) {
            line.dots[static_cast<std::size_t>(y) * line.width + x] =
                image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4 + 3] >= 128;
        }
    }
    return line;
}

}  // namespace sim
