// JPEG encoding and decoding of images, over libjpeg: photos as the camera delivers and
// uploads them, and pictures read from outside bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/image/Image.h"

namespace platform::image {

// Widest and tallest image decodeJPEG accepts, in pixels, and the most pixels in all (a
// picture of 40 megapixels would take 160 MB decoded).
inline constexpr int kMaxJpegSide = 16384;
inline constexpr long kMaxJpegPixels = 40L * 1000 * 1000;

// Baseline JPEG bytes of an image's pixels (alpha dropped over white), `quality` from 0
// (smallest) to 1 (best); empty when the image has no pixels or encoding fails.
std::vector<std::uint8_t> encodeJPEG(const Image& image, double quality);

// Decodes JPEG bytes (greyscale, RGB or CMYK) into 8-bit RGBA at scale 1. An image without
// pixels when the bytes are not one whole JPEG image or the image is larger than the limits.
Image decodeJPEG(std::span<const std::uint8_t> jpeg);

// Decodes PNG or JPEG bytes, told apart by their signatures; an image without pixels for
// anything else.
Image decodeImage(std::span<const std::uint8_t> bytes);

// Picture files larger than this are not read (a photo of 40 megapixels is far smaller).
inline constexpr std::uintmax_t kMaxImageFileBytes = 32u << 20;
// Decodes the PNG or JPEG file at `path`; an image without pixels when the file cannot be
// read, is larger than kMaxImageFileBytes or is no such picture.
Image decodeImageFile(const std::string& path);

}  // namespace platform::image
