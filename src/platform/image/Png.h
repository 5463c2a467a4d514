// PNG encoding and decoding of images, over libpng (a drawing's pixels compressed by ISA-L):
// photos and snapshots as uploaded or stored, and images read from outside bytes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/image/Image.h"

namespace platform::image {

// Widest and tallest image decodePNG accepts, in pixels (the limit of the drawing library's surfaces).
inline constexpr int kMaxPngSide = 32767;

// What a picture holds, for the encoder's choice of row filters.
enum class PngContent {
    picture,  // photos and anything else: each row gets the filter that suits it
    drawing,  // flat colours and strokes drawn on screen (a signature): rows go unfiltered, which
              // for such pictures comes out smaller, through a compressor made for speed; a
              // wholly opaque grey drawing is written as grey levels (the same RGBA once decoded)
};

// PNG bytes (8-bit RGBA, or 8-bit grey for an opaque grey drawing) of an image's pixels; empty when the image has no
// pixels or encoding fails.
std::vector<std::uint8_t> encodePNG(const Image& image, PngContent content = PngContent::picture);

// Decodes PNG bytes of any colour type and depth into 8-bit RGBA at scale 1. An image without
// pixels when the bytes are not one whole PNG image, or a side exceeds kMaxPngSide.
Image decodePNG(std::span<const std::uint8_t> png);

}  // namespace platform::image
