// The small values of the reader's display: a point on the screen, the font size, the screen's
// class, and the three pictures the display draws (a bitmap, a line, a rectangle). Colours are
// NVColor (sdk/mx/model).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sdk/mx/model/NVColor.h"
#include "sdk/mx/model/Value.h"

namespace mx {

// Screen coordinates in pixels; (-1, -1) when made without coordinates.
struct NVPoint {
    std::int32_t x = -1;
    std::int32_t y = -1;

    NVPoint() = default;
    NVPoint(std::int32_t x, std::int32_t y) : x(x), y(y) {}
    // "point(x,y)"
    std::string description() const;
    bool operator==(const NVPoint&) const = default;
};

// The cells of a Chinese and of a Western character, in pixels; all -1 when made without sizes.
struct NVFontSize {
    std::int32_t chineseCharWidth = -1;
    std::int32_t chineseCharHeight = -1;
    std::int32_t charWidth = -1;
    std::int32_t charHeight = -1;

    NVFontSize() = default;
    NVFontSize(std::int32_t chineseCharWidth, std::int32_t chineseCharHeight, std::int32_t charWidth,
               std::int32_t charHeight)
        : chineseCharWidth(chineseCharWidth),
          chineseCharHeight(chineseCharHeight),
          charWidth(charWidth),
          charHeight(charHeight) {}
    // "fontsize(cw,ch,w,h)"
    std::string description() const;
    bool operator==(const NVFontSize&) const = default;
};

// The screen: its size in pixels and its type.
struct NVLCDClass {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t screenType = 0;

    NVLCDClass() = default;
    NVLCDClass(std::int32_t width, std::int32_t height, std::int32_t screenType)
        : width(width), height(height), screenType(screenType) {}
    // "LCDClass(w,h,type)"
    std::string description() const;
    bool operator==(const NVLCDClass&) const = default;
};

// What the display draws; the display knows the three kinds below and draws nothing else.
class NVPicture {
  public:
    virtual ~NVPicture() = default;
    virtual NVPoint startPoint() const = 0;
    virtual std::string description() const = 0;
};

// An image placed at a point, drawn as 1-bit rows of its dark dots.
class NVPicBitmap : public NVPicture {
  public:
    NVPicBitmap(NVPoint startPoint, std::int32_t width, std::int32_t height, ImagePtr bitmap)
        : startPoint_(startPoint), width(width), height(height), bitmap(std::move(bitmap)) {}
    NVPoint startPoint() const override { return startPoint_; }
    // "picBitmap(point(x,y),w,h)"
    std::string description() const override;

    NVPoint startPoint_;
    std::int32_t width;
    std::int32_t height;
    ImagePtr bitmap;
};

class NVPicLine : public NVPicture {
  public:
    NVPicLine(NVPoint startPoint, NVPoint endPoint, NVColor color)
        : startPoint_(startPoint), endPoint(endPoint), color(std::move(color)) {}
    NVPoint startPoint() const override { return startPoint_; }
    // "picLine(point(…),point(…),<NVColor: F800>)"
    std::string description() const override;

    NVPoint startPoint_;
    NVPoint endPoint;
    NVColor color;
};

class NVPicRectangle : public NVPicture {
  public:
    // `filledType`: 0 filled, 1 outline (the display's fill modes).
    NVPicRectangle(NVPoint startPoint, std::int32_t width, std::int32_t height, NVColor color, std::int32_t filledType)
        : startPoint_(startPoint), width(width), height(height), color(std::move(color)), filledType(filledType) {}
    NVPoint startPoint() const override { return startPoint_; }
    // "picRectangle(point(…),w,h,<NVColor: …>,fill)"
    std::string description() const override;

    NVPoint startPoint_;
    std::int32_t width;
    std::int32_t height;
    NVColor color;
    std::int32_t filledType;
};

// A colour as descriptions show it ("<NVColor: F800>").
std::string colorDescription(const NVColor& color);

}  // namespace mx
