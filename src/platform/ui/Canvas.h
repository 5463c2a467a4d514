// What a view may draw with. The renderer implements it over cairo; a view draws in its own
// coordinates (0,0 is its top-left corner) and never sees the drawing library.
#pragma once

#include <string>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

namespace platform::ui {

class Canvas {
  public:
    virtual ~Canvas() = default;

    virtual void fillRect(const Rect& r, const Color& c, double cornerRadius = 0) = 0;
    virtual void strokeRect(const Rect& r, const Color& c, double lineWidth, double cornerRadius = 0) = 0;
    virtual void fillEllipse(const Rect& r, const Color& c) = 0;
    virtual void line(Point a, Point b, const Color& c, double lineWidth) = 0;
    // An arc around `center`, angles in radians clockwise from the positive x axis.
    virtual void arc(Point center, double radius, double from, double to, const Color& c, double lineWidth) = 0;
    // Draws `text` inside `r`, wrapped to its width, centred vertically; lines past `maxLines`
    // (0: as many as fit) are dropped and the last shown line ends with an ellipsis.
    virtual void text(const std::string& text, const Rect& r, const Font& font, const Color& c, TextAlignment alignment,
                      int maxLines = 0) = 0;
    // The size `text` takes when drawn wrapped to `maxWidth` (0: one line per paragraph).
    virtual Size measureText(const std::string& text, const Font& font, double maxWidth = 0) = 0;
    virtual void image(const Image& image, const Rect& r) = 0;
};

}  // namespace platform::ui
