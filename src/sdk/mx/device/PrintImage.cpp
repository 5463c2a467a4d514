/*
 * Turns images into the bytes the print command carries. RawImage describes a byte buffer's layout
 * and checks that the buffer holds it. grayBinaryDataWithImage reduces readable pixels to black or
 * white four-byte pixels. UIImagePixBuffer views those pixels, and calcBufferWithBitmap packs them
 * one block at a time into a header plus 1-bit rows. layoutFor first decides how many rows each
 * block takes and refuses sizes a header cannot carry; its block list gives the heightOffset and
 * height for each calcBufferWithBitmap call. bytesWithImage packs rows straight from the first
 * byte of each pixel, with no header.
 */
#include "sdk/mx/device/PrintImage.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "sdk/mx/model/NVISOUtils.h"

namespace mx {

namespace {

// The two converted pixels, opaque black and opaque white, each copied four bytes at a time.
constexpr std::uint8_t kBlack[4] = {0x00, 0x00, 0x00, 0xFF};
constexpr std::uint8_t kWhite[4] = {0xFF, 0xFF, 0xFF, 0xFF};
// A header value is four decimal digits.
constexpr std::int32_t kMaxHeaderValue = 9999;

// Multiplies in size_t, so 5000 × 5000 pixels (25,000,000, and four times that in bytes) stays
// exact; every caller has ruled out a negative size before calling.
std::size_t area(std::int32_t width, std::int32_t height) {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

// Example: pure red (255, 0, 0) gives 76.5, truncated to 76, and prints; mid grey (128, 128, 128)
// stays far above 95 and does not.
bool isDarkRgb(const std::uint8_t* p) {
    // The printer's grey in double precision, truncated: 95 or less prints.
    const auto grey = static_cast<int>(p[0] * 0.3 + p[1] * 0.59 + p[2] * 0.11);
    return grey <= 95;
}

// The range is checked before encoding, so a fifth digit or a sign never reaches the header; a
// refusal from intToBCD also fails the call, and the caller then drops the whole block.
bool appendHeaderValue(Bytes& out, std::int32_t value) {
    if (value < 0 || value > kMaxHeaderValue) return false;
    auto digits = NVISOUtils::intToBCD(value, 4, true);
    if (!digits) return false;
    out.insert(out.end(), digits->begin(), digits->end());
    return true;
}

// Wraps converted pixels, four bytes each, as a platform image of the given size; the bytes are
// moved in, not copied.
ImagePtr imageOfConverted(Bytes converted, std::int32_t width, std::int32_t height) {
    auto image = std::make_shared<platform::image::Image>();
    image->width = width;
    image->height = height;
    image->rgba = std::move(converted);
    return image;
}

}  // namespace

RawImage RawImage::fromImage(const platform::image::Image& image) {
    const auto width = static_cast<std::int32_t>(image.pointWidth());
    const auto height = static_cast<std::int32_t>(image.pointHeight());
    // An image without pixels or without a point size becomes a 0 × 0 four-byte layout, which
    // isReadable accepts and the converters treat as empty.
    if (!image.hasPixels() || width <= 0 || height <= 0) return withLayout({}, 0, 0, 4, 0);
    // When the pixel grid already matches the point size, the RGBA bytes are copied with a tight
    // stride of width × 4.
    if (image.width == width && image.height == height) {
        return withLayout(image.rgba, width, height, 4, static_cast<std::size_t>(width) * 4);
    }
    // Drawn at another scale: the pixel grid is brought to the size the image stands for.
    platform::image::Image resampled = platform::image::scaled(image, width, height);
    return withLayout(std::move(resampled.rgba), width, height, 4, static_cast<std::size_t>(width) * 4);
}

RawImage RawImage::fromBytes(Bytes bytes, std::int32_t width, std::int32_t height) {
    int bytesPerPixel = 0;
    if (width >= 0 && height >= 0) {
        // The one-byte test runs first, so for a zero width or height an empty buffer counts as
        // one byte a pixel. Example: 3 × 2 takes 6 bytes as grey or 24 as RGBA; 12 bytes are
        // neither, and bytesPerPixel stays 0, which isReadable rejects, as it does for a negative
        // size.
        if (bytes.size() == area(width, height)) {
            bytesPerPixel = 1;
        } else if (bytes.size() == area(width, height) * 4) {
            bytesPerPixel = 4;
        }
    }
    const std::size_t stride =
        width > 0 ? static_cast<std::size_t>(width) * static_cast<std::size_t>(bytesPerPixel) : 0;
    return withLayout(std::move(bytes), width, height, bytesPerPixel, stride);
}

RawImage RawImage::withLayout(Bytes bytes, std::int32_t width, std::int32_t height, int bytesPerPixel,
                              std::size_t bytesPerRow) {
    RawImage image;
    image.width = width;
    image.height = height;
    image.bytesPerPixel = bytesPerPixel;
    image.bytesPerRow = bytesPerRow;
    image.bytes = std::move(bytes);
    return image;
}

bool RawImage::isReadable() const {
    if (width < 0 || height < 0) return false;
    if (bytesPerPixel != 1 && bytesPerPixel != 4) return false;
    if (width == 0 || height == 0) return true;
    const std::size_t row = static_cast<std::size_t>(width) * static_cast<std::size_t>(bytesPerPixel);
    // A stride shorter than one row's pixels would make rows overlap, so it is refused.
    if (bytesPerRow < row) return false;
    // The last row needs only its pixels, not a whole stride.
    const auto gaps = static_cast<std::size_t>(height - 1);
    // The stride test is written as a division so that bytesPerRow × gaps cannot overflow before
    // the size comparison.
    if (gaps > 0 && bytesPerRow > (bytes.size() - std::min(bytes.size(), row)) / gaps) return false;
    // Example: width 3, four bytes a pixel, stride 16, height 2: the row is 12 bytes and there is
    // 1 gap, so 16 + 12 = 28 bytes are needed, not 32.
    return bytes.size() >= bytesPerRow * gaps + row;
}

std::uint32_t UIImagePixBuffer::pixelValueWithX(std::int32_t x, std::int32_t y) const {
    // The index is computed as the reader's conversion does: in floating point, truncated.
    const double index = (static_cast<double>(x) + static_cast<double>(y) * static_cast<double>(_width)) * 4;
    // x is not checked against the width, so an x at or past it lands in the next row; a negative
    // or past-the-end index gives white, which calcBufferWithBitmap skips.
    if (!(index >= 0) || index + 4 > static_cast<double>(bytes_.size())) return 0xFFFFFFFFu;
    const auto at = static_cast<std::size_t>(index);
    // Byte 0 is the low byte, so converted black 00 00 00 FF reads as FF000000 and white as
    // FFFFFFFF.
    return std::uint32_t{bytes_[at]} | std::uint32_t{bytes_[at + 1]} << 8 | std::uint32_t{bytes_[at + 2]} << 16 |
           std::uint32_t{bytes_[at + 3]} << 24;
}

namespace printimage {

// Example: 384 dots take 48 bytes and 385 dots take 49.
std::int32_t getWidthBytesLen(std::int32_t width) { return width / 8 + (width % 8 != 0 ? 1 : 0); }

std::int32_t getByteOffset(std::int32_t x, std::int32_t y, std::int32_t width) {
    // The header's 6 bytes are added so the offset indexes straight into a block from
    // initializedBitmapBuffer; y is the row within the block. Example: width 384, dot (10, 1)
    // gives 48 + 1 + 6 = 55.
    return y * getWidthBytesLen(width) + x / 8 + static_cast<std::int32_t>(kHeaderBytes);
}

// Example: dot 10 goes to bit 5, and dot 8 to bit 7 of the next byte.
std::int32_t getBitOffset(std::int32_t x) { return 7 - x % 8; }

std::optional<Bytes> initializedBitmapBuffer(std::int32_t rows, std::int32_t width, std::int32_t position) {
    Bytes block;
    // The header values go in width, rows, position order, matching offsets 0, 2 and 4; any value
    // outside 0 to 9999 yields no block.
    if (!appendHeaderValue(block, width) || !appendHeaderValue(block, rows) || !appendHeaderValue(block, position)) {
        return std::nullopt;
    }
    // resize zero-fills the rows, so every dot starts unprinted and callers only set bits.
    // Example: 12 rows of 384 dots give 6 + 12 × 48 = 582 bytes.
    block.resize(kHeaderBytes + static_cast<std::size_t>(rows) * static_cast<std::size_t>(getWidthBytesLen(width)), 0);
    return block;
}

std::optional<Bytes> calcBufferWithBitmap(const UIImagePixBuffer& bitmap, std::int32_t heightOffset,
                                          std::int32_t height, std::int32_t width, std::int32_t position) {
    auto block = initializedBitmapBuffer(height, width, position);
    if (!block) return std::nullopt;
    // Rows are read from the image starting at heightOffset but written at y − heightOffset, so
    // each block starts at its own row 0.
    for (std::int32_t y = heightOffset; y < heightOffset + height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            // Only the first three bytes are tested: converted black, and anything not exactly FF
            // FF FF, prints a dot.
            if ((bitmap.pixelValueWithX(x, y) & 0x00FFFFFFu) == 0x00FFFFFFu) continue;  // pure white
            const auto at = static_cast<std::size_t>(getByteOffset(x, y - heightOffset, width));
            (*block)[at] |= static_cast<std::uint8_t>(1u << getBitOffset(x));
        }
    }
    return block;
}

std::optional<Bytes> grayBinaryDataWithImage(const RawImage& image) {
    if (!image.isReadable()) return std::nullopt;
    // The output is tight, width × height × 4 bytes, whatever stride the input had; at advances
    // four bytes a pixel in row order.
    Bytes out(area(image.width, image.height) * 4, 0);
    std::size_t at = 0;
    for (std::int32_t y = 0; y < image.height; ++y) {
        for (std::int32_t x = 0; x < image.width; ++x, at += 4) {
            const std::uint8_t* p = image.pixel(x, y);
            const bool black = image.bytesPerPixel == 1 ? p[0] == 0 : isDarkRgb(p);
            std::copy(black ? kBlack : kWhite, (black ? kBlack : kWhite) + 4, out.begin() + static_cast<long>(at));
        }
    }
    return out;
}

ImagePtr gray2BinaryWithImage(const RawImage& image) {
    // Size 0 is refused here, even though grayBinaryDataWithImage would return an empty buffer for
    // it.
    if (image.width <= 0 || image.height <= 0) return nullptr;
    auto converted = grayBinaryDataWithImage(image);
    if (!converted) return nullptr;
    return imageOfConverted(std::move(*converted), image.width, image.height);
}

ImagePtr gray2BinaryWithRGBAImage(ByteView bytes, std::int32_t width, std::int32_t height) {
    // Bytes beyond width × height × 4 are accepted and copied but never read.
    if (width <= 0 || height <= 0 || bytes.size() < area(width, height) * 4) return nullptr;
    return gray2BinaryWithImage(
        RawImage::withLayout(Bytes(bytes.begin(), bytes.end()), width, height, 4, static_cast<std::size_t>(width) * 4));
}

ImagePtr gray2BinaryWithBitmapImage(ByteView bytes, std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0 || bytes.size() < area(width, height)) return nullptr;
    return gray2BinaryWithImage(
        RawImage::withLayout(Bytes(bytes.begin(), bytes.end()), width, height, 1, static_cast<std::size_t>(width)));
}

Bytes grayBinaryBytesWithImage(ByteView bytes) {
    Bytes out(bytes.size());
    // The result reverses the dot sense: a 0 byte becomes FF and any other byte becomes 00, with
    // no size or layout involved.
    for (std::size_t i = 0; i < bytes.size(); ++i) out[i] = bytes[i] == 0 ? 0xFF : 0x00;
    return out;
}

std::optional<Bytes> bytesWithImage(const RawImage& image) {
    // Read as four bytes a pixel whatever the data says: the data must hold them.
    RawImage four = image;
    four.bytesPerPixel = 4;
    // A four-byte layout keeps its stride; any other gets a stride of width × 4, and isReadable
    // then refuses data too short for that, such as a one-byte image of width × height bytes.
    if (image.bytesPerPixel != 4) four.bytesPerRow = static_cast<std::size_t>(std::max(0, image.width)) * 4;
    if (!four.isReadable()) return std::nullopt;
    const auto rowBytes = static_cast<std::size_t>(getWidthBytesLen(image.width));
    Bytes out(rowBytes * static_cast<std::size_t>(image.height), 0);
    for (std::int32_t y = 0; y < image.height; ++y) {
        for (std::int32_t x = 0; x < image.width; ++x) {
            // Only byte 0 of each pixel decides: 0 sets the dot, unlike calcBufferWithBitmap,
            // which prints anything that is not pure white.
            if (four.pixel(x, y)[0] != 0) continue;
            // Uses the same bit order as getBitOffset: x = 10 sets 0x80 >> 2 = 0x20 in byte 1 of
            // its row.
            out[static_cast<std::size_t>(y) * rowBytes + static_cast<std::size_t>(x / 8)] |=
                static_cast<std::uint8_t>(0x80u >> (x % 8));
        }
    }
    return out;
}

Result<PrintLayout> layoutFor(std::int32_t width, std::int32_t height, std::int32_t position) {
    // The lambda captures the arguments by reference to quote them in the message; every refusal
    // carries kPackErrorCode.
    auto refuse = [&](const std::string& why) -> Result<PrintLayout> {
        return makeError("image of " + std::to_string(width) + " x " + std::to_string(height) + " dots at " +
                             std::to_string(position) + " cannot be printed: " + why,
                         kPackErrorCode);
    };
    if (width <= 0) return refuse("no width");
    if (height < 0) return refuse("negative height");
    // The height needs no 9999 limit, because each block's row count is at most rowsPerBlock,
    // which is at most 600.
    if (width > kMaxHeaderValue) return refuse("wider than a block header can name");
    if (position < 0 || position > kMaxHeaderValue) return refuse("no position a block header can name");
    PrintLayout layout;
    layout.rowBytes = getWidthBytesLen(width);
    layout.rowsPerBlock = kBlockRowBytes / layout.rowBytes;
    // rowsPerBlock is 0 only when rowBytes exceeds 600, that is, when the width is above 4800.
    if (layout.rowsPerBlock == 0) return refuse("a row needs more than 600 bytes");
    // The blocks: whole blocks while more rows remain than a block holds, then the rest.
    for (std::int32_t offset = 0; offset <= height;) {
        // Example: width 384 gives 48 row bytes and 12 rows a block. Height 30 gives blocks (0,
        // 12), (12, 12), (24, 6); height 24 ends at (12, 12) with no empty trailing block; height
        // 0 gives the single block (0, 0).
        if (offset + layout.rowsPerBlock >= height) {
            layout.blocks.emplace_back(offset, height - offset);
            break;
        }
        layout.blocks.emplace_back(offset, layout.rowsPerBlock);
        offset += layout.rowsPerBlock;
    }
    return layout;
}

}  // namespace printimage

}  // namespace mx
