/*
 * Converts between image values and bytes. pack turns an RGBA image into one bit per pixel, with
 * the most significant bit first and each row padded to whole bytes. unpack accepts only PNG data
 * whose header is well formed and whose declared pixel count is within the limit, and only then
 * decodes it.
 */
#include "sdk/mx/device/NVBitmapSerializer.h"

#include <algorithm>

#include "platform/image/Png.h"

namespace mx {

bool NVBitmapSerializer::isDark(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    // Weights and threshold of the printer's black-and-white conversion, in double precision.
    auto grey = static_cast<int>(r * 0.3 + g * 0.59 + b * 0.11);
    // Pure red (255, 0, 0) gives a grey of 76 and prints dark, while a mid grey of 128 stays
    // light.
    return grey <= 95;
}

std::optional<Bytes> NVBitmapSerializer::pack(const Value& value) const {
    const auto* image = std::get_if<ImagePtr>(&value);
    if (image == nullptr || !*image || !(*image)->hasPixels()) return std::nullopt;
    const auto& img = **image;
    const auto width = static_cast<std::size_t>(img.width);
    // A width of 10 gives 2 bytes a row, and the last 6 bits of each row stay 0.
    const std::size_t rowBytes = (width + 7) / 8;
    Bytes out(rowBytes * static_cast<std::size_t>(img.height), 0);
    for (std::size_t y = 0; y < static_cast<std::size_t>(img.height); ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            // Each pixel takes four bytes; alpha is read past and does not affect the result.
            const std::uint8_t* p = &img.rgba[(y * width + x) * 4];
            // Pixel x = 9 sets bit 0x40 of the row's second byte.
            if (isDark(p[0], p[1], p[2])) out[y * rowBytes + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
    }
    return out;
}

Value NVBitmapSerializer::unpack(ByteView input, std::size_t, std::size_t) const {
    // PNG: an 8-byte signature, then the IHDR chunk (length, "IHDR", width, height, …).
    static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // 24 bytes cover the signature, the chunk length and type, the width (offset 16) and the
    // height (offset 20).
    if (input.size() < 24 || !std::equal(std::begin(kSignature), std::end(kSignature), input.begin()) ||
        input[12] != 'I' || input[13] != 'H' || input[14] != 'D' || input[15] != 'R') {
        return std::monostate{};
    }
    auto be32 = [&](std::size_t at) {
        // The 64-bit result keeps the product of two 32-bit sizes from overflowing.
        return std::uint64_t{input[at]} << 24 | std::uint64_t{input[at + 1]} << 16 | std::uint64_t{input[at + 2]} << 8 |
               input[at + 3];
    };
    // Oversized images are refused from the header alone, before any decoding work.
    if (be32(16) * be32(20) > kMaxPixels) return std::monostate{};
    auto image = std::make_shared<platform::image::Image>(platform::image::decodePNG(input));
    // A decode that yields no pixels gives an empty value rather than an empty image.
    if (!image->hasPixels()) return std::monostate{};
    return ImagePtr(std::move(image));
}

}  // namespace mx
