// Print images: an image reduced to black and white and packed into 1-bit rows, in the blocks
// the printer prints one command each.
//
// A block is a 6-byte header, then its rows:
//   offset 0  width of the image in dots     four decimal digits, packed two a byte (384 → 03 84)
//          2  rows in this block             (12 → 00 12)
//          4  position: dots from the left edge of the paper
//          6  the rows, top to bottom, width / 8 (rounded up) bytes each; dot x in byte x / 8 at
//             bit 7 − x mod 8 (the leftmost dot is the top bit); a set bit prints a dot.
//
// Black and white: a pixel of four bytes b0 b1 b2 (the fourth ignored) is black when its grey
// b0 × 0.3 + b1 × 0.59 + b2 × 0.11 (double precision, truncated) is 95 or less; a pixel of one
// byte is black exactly when it is 0. Converted pixels are four bytes each, 00 00 00 FF black and
// FF FF FF FF white; a dot prints for every converted pixel that is not pure white.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/image/Image.h"
#include "sdk/mx/model/Bytes.h"
#include "sdk/mx/model/Result.h"
#include "sdk/mx/model/Value.h"

namespace mx {

// The pixels of an image as the conversions read them: its size, one or four bytes a pixel, and
// rows `bytesPerRow` apart (at least a row's pixels). A layout the data cannot hold is no image.
struct RawImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    int bytesPerPixel = 0;  // 1 or 4; 0 when the data's length names neither
    std::size_t bytesPerRow = 0;
    Bytes bytes;

    // A platform image at its size in points: an image drawn at another scale (a pixel grid
    // larger than its size) is resampled to that size first; four bytes a pixel.
    static RawImage fromImage(const platform::image::Image& image);
    // Rows without padding; the length tells the format: width × height bytes are one byte a
    // pixel, four times that four bytes a pixel, any other length neither.
    static RawImage fromBytes(Bytes bytes, std::int32_t width, std::int32_t height);
    // Rows `bytesPerRow` apart with `bytesPerPixel` bytes a pixel.
    static RawImage withLayout(Bytes bytes, std::int32_t width, std::int32_t height, int bytesPerPixel,
                               std::size_t bytesPerRow);

    // Whether the size, format and stride are ones the data holds.
    bool isReadable() const;
    // The first byte of pixel (x, y); the caller checks isReadable() and the bounds.
    const std::uint8_t* pixel(std::int32_t x, std::int32_t y) const {
        return bytes.data() + static_cast<std::size_t>(y) * bytesPerRow + static_cast<std::size_t>(x) * bytesPerPixel;
    }
};

// A read-only view of converted pixels (four bytes each, rows without padding). It neither owns
// nor copies the bytes; they must outlive the view.
class UIImagePixBuffer {
  public:
    UIImagePixBuffer(ByteView bytes, float width, float height) : bytes_(bytes), _width(width), _height(height) {}

    // The four bytes of pixel (x, y) read as a little-endian number (its low 24 bits are the
    // pixel's first three bytes); white (FF FF FF FF) for a pixel outside the data.
    std::uint32_t pixelValueWithX(std::int32_t x, std::int32_t y) const;
    ByteView bytes() const { return bytes_; }
    float width() const { return _width; }
    float height() const { return _height; }

  private:
    ByteView bytes_;
    float _width;
    float _height;
};

namespace printimage {

// The most row bytes a block takes (600 bytes of rows at most, plus the header).
inline constexpr std::int32_t kBlockRowBytes = 600;
inline constexpr std::size_t kHeaderBytes = 6;
// The widest line of the printer, in dots.
inline constexpr std::int32_t kPaperDots = 384;

// width / 8, plus 1 when width mod 8 is not 0.
std::int32_t getWidthBytesLen(std::int32_t width);
// y × row bytes + x / 8 + 6: where dot (x, y) of a block lies in the block.
std::int32_t getByteOffset(std::int32_t x, std::int32_t y, std::int32_t width);
// 7 − x mod 8.
std::int32_t getBitOffset(std::int32_t x);

// A block of `rows` zero rows with its header; none when a header value is negative or above 9999.
std::optional<Bytes> initializedBitmapBuffer(std::int32_t rows, std::int32_t width, std::int32_t position);
// The block of rows heightOffset … heightOffset + height − 1 of converted pixels; none as above.
std::optional<Bytes> calcBufferWithBitmap(const UIImagePixBuffer& bitmap, std::int32_t heightOffset,
                                          std::int32_t height, std::int32_t width, std::int32_t position);

// The converted pixels (width × height × 4 bytes); empty for an image of size 0, none for pixels
// that are neither one nor four bytes each (which no rule can read).
std::optional<Bytes> grayBinaryDataWithImage(const RawImage& image);
// The converted pixels as an image (RGBA, opaque), or none as above.
ImagePtr gray2BinaryWithImage(const RawImage& image);
// The four-byte and the one-byte rule over pixel bytes without row padding; none when the bytes
// are fewer than the size needs.
ImagePtr gray2BinaryWithRGBAImage(ByteView bytes, std::int32_t width, std::int32_t height);
ImagePtr gray2BinaryWithBitmapImage(ByteView bytes, std::int32_t width, std::int32_t height);
// FF for every zero byte of the pixel data, 00 for the others.
Bytes grayBinaryBytesWithImage(ByteView bytes);
// The packed rows (no header) of an image read as four bytes a pixel: a pixel whose first byte
// is 0 sets its dot. None when the data holds fewer than four bytes a pixel.
std::optional<Bytes> bytesWithImage(const RawImage& image);

// How an image of `width` × `height` dots prints at `position`: rows a block (600 / row bytes)
// and the blocks' first rows. Refused (kPackErrorCode) when the width is 0 or negative or needs
// more than 600 bytes a row (wider than 4800 dots), the height is negative, or a header value
// (width, position) is negative or above 9999: such an image has no block layout.
struct PrintLayout {
    std::int32_t rowBytes = 0;
    std::int32_t rowsPerBlock = 0;
    // First row and row count of each block, in order; an image of height 0 has one empty block.
    std::vector<std::pair<std::int32_t, std::int32_t>> blocks;
};
Result<PrintLayout> layoutFor(std::int32_t width, std::int32_t height, std::int32_t position);

}  // namespace printimage

}  // namespace mx
