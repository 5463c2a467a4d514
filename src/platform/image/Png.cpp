#include "platform/image/Png.h"

#include <png.h>

#include <memory>
#include <new>

namespace platform::image {

std::vector<std::uint8_t> encodePNG(const Image& image) {
    std::vector<std::uint8_t> out;
    if (!image.hasPixels()) return out;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    // One pass: the buffer is sized for the largest encoding libpng can produce for this image
    // (the pixels plus filter bytes and block overhead), then what it wrote is copied out.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(png);
    if (size == 0) return out;  // the bound itself overflowed: no sane picture is that large
    // Left uninitialised: zeroing a bound that large would cost more than the encoding, and
    // only the pages libpng writes are ever touched.
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[size]);
    if (!buffer) return out;
    if (!png_image_write_to_memory(&png, buffer.get(), &size, 0, image.rgba.data(), 0, nullptr)) return out;
    out.assign(buffer.get(), buffer.get() + size);
    return out;
}

Image decodePNG(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return {};
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return {};
    if (png.width == 0 || png.height == 0 || png.width > kMaxPngSide || png.height > kMaxPngSide) {
        png_image_free(&png);
        return {};
    }
    png.format = PNG_FORMAT_RGBA;
    Image image;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgba.resize(PNG_IMAGE_SIZE(png));
    // finish_read frees libpng's state whether it succeeds or not.
    if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) return {};
    return image;
}

}  // namespace platform::image
