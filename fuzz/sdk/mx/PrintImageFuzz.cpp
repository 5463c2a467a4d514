// Print image conversion over random images: the first bytes give the width and height (two bytes
// each), the row padding (one byte), the pixel format (one byte: 0 told by the data's length,
// 1 one byte a pixel, 4 four bytes a pixel, anything else that many bytes a pixel; with the top
// bit set, a narrow image as tall as the data holds), the print position (two bytes) and a scale
// (one byte); the rest is the pixel data. Every
// converter runs over it; what they give must hold together: converted pixels are black or
// white, blocks are as long as their headers say and set exactly the dots of the converted
// pixels that are not white.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "sdk/mx/device/NVMXPrinter.h"
#include "sdk/mx/device/PrintImage.h"
#include "sdk/mx/device/PrinterCommands.h"

namespace {

namespace pi = mx::printimage;

void check(bool holds) {
    if (!holds) __builtin_trap();
}

std::int32_t word(const std::uint8_t* p) { return p[0] << 8 | p[1]; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr std::size_t kHeader = 9;
    if (size < kHeader) return 0;
    // Sizes up to 5,000 dots wide (past the 4,800 a block can hold) and 40 rows.
    std::int32_t width = word(data) % 5001;
    std::int32_t height = word(data + 2) % 41;
    const std::size_t padding = data[4];
    const int format = data[5] & 0x7F;
    const std::size_t dataBytes = size - kHeader;
    if ((data[5] & 0x80) != 0 && format != 0) {
        width %= 65;
        const std::size_t stride = static_cast<std::size_t>(width) * static_cast<std::size_t>(format) + padding;
        height = stride == 0 ? 0 : static_cast<std::int32_t>(std::min<std::size_t>(40, dataBytes / stride));
    }
    const std::int32_t position = word(data + 6) % 10050 - 25;
    const int scale = 1 + data[8] % 3;
    mx::Bytes pixels(data + kHeader, data + size);

    mx::RawImage image;
    if (format == 0) {
        image = mx::RawImage::fromBytes(pixels, width, height);
    } else {
        const std::size_t stride = static_cast<std::size_t>(width) * static_cast<std::size_t>(format) + padding;
        image = mx::RawImage::withLayout(pixels, width, height, format, stride);
    }

    auto converted = pi::grayBinaryDataWithImage(image);
    check(converted.has_value() == image.isReadable());
    (void)pi::gray2BinaryWithImage(image);
    (void)pi::bytesWithImage(image);
    (void)mx::NVCmdPrintData::gray2BinaryWithImage(image);
    (void)mx::NVCmdPrintData::grayBinaryBytesWithImage(image);
    (void)pi::gray2BinaryWithRGBAImage(pixels, width, height);
    (void)pi::gray2BinaryWithBitmapImage(pixels, width, height);

    // The same bytes as a platform image drawn at a scale (four bytes a pixel).
    if (width > 0 && height > 0 && pixels.size() >= static_cast<std::size_t>(width) * height * 4) {
        platform::image::Image platformImage;
        platformImage.width = width;
        platformImage.height = height;
        platformImage.scale = scale;
        platformImage.rgba.assign(pixels.begin(), pixels.begin() + static_cast<long>(width) * height * 4);
        auto raw = mx::RawImage::fromImage(platformImage);
        const bool empty = width / scale == 0 || height / scale == 0;
        check(empty ? raw.width == 0 && raw.height == 0 : raw.width == width / scale && raw.height == height / scale);
        check(raw.isReadable());
    }

    if (!converted) return 0;
    check(converted->size() == static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < converted->size(); i += 4) {
        const bool black = (*converted)[i] == 0 && (*converted)[i + 1] == 0 && (*converted)[i + 2] == 0;
        const bool white = (*converted)[i] == 0xFF && (*converted)[i + 1] == 0xFF && (*converted)[i + 2] == 0xFF;
        check(black || white);
    }

    auto layout = pi::layoutFor(width, height, position);
    const bool printable = width > 0 && pi::getWidthBytesLen(width) <= pi::kBlockRowBytes && position >= 0 &&
                           position <= 9999 && width <= 9999;
    check(layout.ok() == printable);
    if (!layout) return 0;
    const mx::UIImagePixBuffer buffer(*converted, static_cast<float>(width), static_cast<float>(height));
    std::int32_t rowsSeen = 0;
    for (const auto& [first, rows] : layout.value().blocks) {
        check(first == rowsSeen && rows <= layout.value().rowsPerBlock);
        rowsSeen += rows;
        auto block = pi::calcBufferWithBitmap(buffer, first, rows, width, position);
        check(block.has_value());
        const std::size_t rowBytes = static_cast<std::size_t>(layout.value().rowBytes);
        check(block->size() == pi::kHeaderBytes + static_cast<std::size_t>(rows) * rowBytes);
        check(block->size() - pi::kHeaderBytes <= static_cast<std::size_t>(pi::kBlockRowBytes));
        for (std::int32_t y = 0; y < rows; ++y) {
            for (std::int32_t x = 0; x < width; ++x) {
                const std::size_t pixel = (static_cast<std::size_t>(first + y) * width + x) * 4;
                const bool dot =
                    (*block)[static_cast<std::size_t>(pi::getByteOffset(x, y, width))] & (1u << pi::getBitOffset(x));
                check(dot == ((*converted)[pixel] == 0x00));
            }
        }
    }
    check(rowsSeen == height);
    return 0;
}
