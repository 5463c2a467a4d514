// Draws a view tree into pixels with cairo: PNG files of screens, snapshots as images
// (platform/image encodes and decodes PNG bytes).
// Text uses one CJK-capable face, so Chinese and Latin text both come out legible.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

namespace platform::ui {

class Canvas;
class View;

class Renderer {
  public:
    // The font family all text is drawn with.
    static constexpr const char* kFontFamily = "Noto Sans CJK SC";

    // Lays the tree out and draws `view` (upright at its bounds' size, `scale` pixels per
    // point; 0 means the screen's scale). A window is drawn with what it shows: covered views are skipped.
    static Image snapshot(View& view, double scale = 0);
    // The same, drawn into the storage of `pixels` where it is large enough (what it held is
    // replaced): a caller that snapshots the same large view again and again reuses one buffer
    // instead of paying for fresh pages every time.
    static Image snapshot(View& view, double scale, std::vector<std::uint8_t>&& pixels);
    // The size `text` takes when drawn in `font` with the face the renderer uses, wrapped to
    // `maxWidth` (0: one line per paragraph), as a view's text is laid out when drawn.
    static Size measureText(const std::string& text, const Font& font, double maxWidth = 0);
    // An image of `size` points at `scale` pixels per point, drawn by `draw` on a clear ground.
    static Image drawImage(Size size, double scale, const std::function<void(Canvas&)>& draw);
    // Draws the tree of `view` over the pixels of `argb32` (cairo's ARGB32 layout: premultiplied,
    // native-endian 32-bit words, `stride` bytes a row) at `scale` pixels per point: a window
    // backend draws straight into its frame buffer.
    static void drawInto(View& view, double scale, unsigned char* argb32, int width, int height, int stride);
    // The same, drawing only inside `only` (in points of the view's bounds): the pixels outside
    // are left as they are; where `only` falls on whole pixels, those inside come out as a whole
    // drawing over the same ground has them.
    static void drawInto(View& view, double scale, unsigned char* argb32, int width, int height, int stride,
                         std::optional<Rect> only);
    // Writes the drawing as a PNG file; false when the file cannot be written.
    [[nodiscard]] static bool writePNG(View& view, const std::string& path, double scale = 0);
};

}  // namespace platform::ui
