// A drawing canvas: a finger drags strokes across it (drawn as round-capped lines of one width
// and colour); it can be cleared, says whether anything was drawn, and gives its drawing as an
// image. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace platform::ui {

class DrawingView : public View {
  public:
    explicit DrawingView(Rect frame = {});
    std::string kind() const override { return "DrawingView"; }

    // In points (1.0 until set).
    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double width) { lineWidth_ = width; }
    const Color& lineColor() const { return lineColor_; }
    void setLineColor(const Color& c) { lineColor_ = c; }

    // The strokes drawn, oldest first, each the points the finger passed (a tap is one point).
    const std::vector<std::vector<Point>>& strokes() const { return strokes_; }
    // At least one stroke is on the canvas.
    bool hasStroke() const { return !strokes_.empty(); }
    // Empties the canvas.
    void clear() { strokes_.clear(); }
    // The canvas as it shows (background and strokes, upright at its bounds' size, at the
    // screen's scale).
    Image image();
    // The same image, shared. Its pixels take over those of the last shared image of any canvas
    // once nothing else holds that one: a full-screen pad's image is megabytes, and fresh pages
    // for it cost far more than drawing it. That one buffer stays with the process.
    std::shared_ptr<const Image> sharedImage();

    bool touchesBegan(Point location) override;
    void touchesMoved(Point location) override;
    void touchesEnded(Point location) override;
    void draw(Canvas& canvas) const override;

  private:
    void addPoint(Point p);

    double lineWidth_ = 1;
    Color lineColor_ = Color::black();
    std::vector<std::vector<Point>> strokes_;
    bool tracking_ = false;
};

}  // namespace platform::ui
