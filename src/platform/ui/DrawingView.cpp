#include "platform/ui/DrawingView.h"

#include <algorithm>

#include "platform/ui/Canvas.h"
#include "platform/ui/Renderer.h"

namespace platform::ui {

DrawingView::DrawingView(Rect frame) : View(frame) {}

Image DrawingView::image() { return Renderer::snapshot(*this); }

std::shared_ptr<const Image> DrawingView::sharedImage() {
    static std::shared_ptr<Image> last;  // main thread only, like every canvas
    std::vector<std::uint8_t> pixels;
    if (last && last.use_count() == 1) pixels = std::move(last->rgba);
    last = std::make_shared<Image>(Renderer::snapshot(*this, 0, std::move(pixels)));
    return last;
}

void DrawingView::addPoint(Point p) {
    // A finger dragged past the edge keeps drawing along it, never outside the canvas.
    Rect b = bounds();
    p.x = std::clamp(p.x, 0.0, b.width);
    p.y = std::clamp(p.y, 0.0, b.height);
    auto& stroke = strokes_.back();
    if (stroke.empty() || stroke.back() != p) stroke.push_back(p);
}

bool DrawingView::touchesBegan(Point location) {
    if (!bounds().contains(location)) return false;
    strokes_.emplace_back();
    tracking_ = true;
    addPoint(location);
    return true;
}

void DrawingView::touchesMoved(Point location) {
    if (tracking_) addPoint(location);
}

void DrawingView::touchesEnded(Point location) {
    if (!tracking_) return;
    addPoint(location);
    tracking_ = false;
}

void DrawingView::draw(Canvas& canvas) const {
    for (const auto& stroke : strokes_) {
        if (stroke.size() == 1) {
            // A tap leaves a dot as wide as the line.
            canvas.line(stroke[0], stroke[0], lineColor_, lineWidth_);
            continue;
        }
        for (std::size_t i = 1; i < stroke.size(); ++i) canvas.line(stroke[i - 1], stroke[i], lineColor_, lineWidth_);
    }
}

}  // namespace platform::ui
