#include "platform/image/Png.h"

#include <png.h>
#include <zlib.h>

#include <memory>
#include <new>

namespace platform::image {

namespace {

void appendTo(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
void noFlush(png_structp) {}

// Every pixel is opaque and grey (red, green and blue alike): the grey levels alone decode to
// the same RGBA.
bool opaqueGrey(const Image& image) {
    const std::uint8_t* p = image.rgba.data();
    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * 4;
    for (int y = 0; y < image.height; ++y, p += rowBytes) {
        unsigned differs = 0;  // a whole row at a time, without a branch per pixel
        for (std::size_t i = 0; i < rowBytes; i += 4)
            differs |= (p[i] ^ p[i + 1]) | (p[i] ^ p[i + 2]) | (p[i + 3] ^ 0xFFu);
        if (differs) return false;
    }
    return true;
}

// Unfiltered rows, as 8-bit grey when that loses nothing, else as 8-bit RGBA. A grey drawing is
// long runs of one level: matching runs only (no search further back) compresses it about twice
// as fast for a quarter more bytes.
std::vector<std::uint8_t> encodeDrawing(const Image& image) {
    std::vector<std::uint8_t> out;
    const bool grey = opaqueGrey(image);
    // Made before the jump point: a failed write jumps back past no C++ object.
    std::vector<std::uint8_t> greyRow(grey ? static_cast<std::size_t>(image.width) : 0);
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
    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * 4;
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* row = image.rgba.data() + rowBytes * static_cast<std::size_t>(y);
        if (!grey) {
            png_write_row(png, const_cast<png_bytep>(row));
            continue;
        }
        for (std::size_t x = 0; x < greyRow.size(); ++x) greyRow[x] = row[x * 4];
        png_write_row(png, greyRow.data());
    }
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
