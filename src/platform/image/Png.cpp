#include "platform/image/Png.h"

#include <png.h>
#include <zlib.h>

#include <bit>
#include <cstring>
#include <memory>
#include <new>

namespace platform::image {

namespace {

void appendTo(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
void noFlush(png_structp) {}

// The grey levels of an image whose every pixel is opaque and grey (red, green and blue alike),
// which decode to the same RGBA; nothing as soon as one pixel is not. One pass over the pixels
// both checks and copies.
std::unique_ptr<std::uint8_t[]> greyLevels(const Image& image) {
    const std::size_t width = static_cast<std::size_t>(image.width);
    // Left uninitialised: every level is written before it is read.
    std::unique_ptr<std::uint8_t[]> grey(new (std::nothrow)
                                             std::uint8_t[width * static_cast<std::size_t>(image.height)]);
    if (!grey) return grey;
    const std::uint8_t* p = image.rgba.data();
    std::uint8_t* to = grey.get();
    for (int y = 0; y < image.height; ++y, p += width * 4, to += width) {
        std::uint32_t differs = 0;  // a whole row at a time, without a branch per pixel
        if constexpr (std::endian::native == std::endian::little) {
            // A pixel as one word, red in the low byte: grey and opaque is red copied into green
            // and blue under an alpha of 255. Word arithmetic only, which the compiler vectorises.
            for (std::size_t x = 0; x < width; ++x) {
                std::uint32_t word;
                std::memcpy(&word, p + x * 4, 4);
                const std::uint32_t red = word & 0xFFu;
                differs |= word ^ (red | red << 8 | red << 16 | 0xFF000000u);
                to[x] = static_cast<std::uint8_t>(word);
            }
        } else {
            for (std::size_t x = 0; x < width; ++x) {
                const std::uint8_t* px = p + x * 4;
                differs |= (px[0] ^ px[1]) | (px[0] ^ px[2]) | (px[3] ^ 0xFFu);
                to[x] = px[0];
            }
        }
        if (differs) return nullptr;
    }
    return grey;
}

// Unfiltered rows, as 8-bit grey when that loses nothing, else as 8-bit RGBA. A grey drawing is
// long runs of one level: matching runs only (no search further back) compresses it about twice
// as fast for a quarter more bytes.
std::vector<std::uint8_t> encodeDrawing(const Image& image) {
    std::vector<std::uint8_t> out;
    // Made before the jump point: a failed write jumps back past no C++ object.
    const std::unique_ptr<std::uint8_t[]> grey = greyLevels(image);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return out;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return {};
    }
    png_set_write_fn(png, &out, appendTo, noFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    if (grey) png_set_compression_strategy(png, Z_RLE);
    png_write_info(png, info);
    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * (grey ? 1 : 4);
    const std::uint8_t* rows = grey ? grey.get() : image.rgba.data();
    for (int y = 0; y < image.height; ++y)
        png_write_row(png, const_cast<png_bytep>(rows + rowBytes * static_cast<std::size_t>(y)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace

std::vector<std::uint8_t> encodePNG(const Image& image, PngContent content) {
    std::vector<std::uint8_t> out;
    if (!image.hasPixels()) return out;
    if (content == PngContent::drawing) return encodeDrawing(image);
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
