#include "platform/image/Png.h"

#include <isa-l/igzip_lib.h>
#include <png.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "platform/core/VectorClones.h"

namespace platform::image {

namespace {

void appendTo(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
void noFlush(png_structp) {}

// A drawing's rows as PNG stores them unfiltered, each after its filter byte (0, none): as grey
// levels when every pixel is opaque and grey (red, green and blue alike), which decode to the
// same RGBA, else as RGBA.
struct Scanlines {
    std::unique_ptr<std::uint8_t[]> bytes;  // null when memory ran out, or for grey when a pixel is not
    std::size_t size = 0;
    bool grey = false;
};

// Left uninitialised: every byte is written before it is read.
std::unique_ptr<std::uint8_t[]> uninitialised(std::size_t size) {
    return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[size]);
}

// The grey scanlines; nothing as soon as one pixel is not opaque grey. One pass over the pixels
// both checks and copies.
MPOS_VECTOR_CLONES Scanlines greyScanlines(const Image& image) {
    const std::size_t width = static_cast<std::size_t>(image.width);
    Scanlines out{uninitialised((width + 1) * static_cast<std::size_t>(image.height)),
                  (width + 1) * static_cast<std::size_t>(image.height), true};
    if (!out.bytes) return {};
    const std::uint8_t* p = image.rgba.data();
    std::uint8_t* to = out.bytes.get();
    for (int y = 0; y < image.height; ++y, p += width * 4, to += width) {
        *to++ = 0;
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
        if (differs) return {};
    }
    return out;
}

Scanlines rgbaScanlines(const Image& image) {
    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * 4;
    Scanlines out{uninitialised((rowBytes + 1) * static_cast<std::size_t>(image.height)),
                  (rowBytes + 1) * static_cast<std::size_t>(image.height), false};
    if (!out.bytes) return {};
    std::uint8_t* to = out.bytes.get();
    for (int y = 0; y < image.height; ++y, to += rowBytes + 1) {
        to[0] = 0;
        std::memcpy(to + 1, image.rgba.data() + rowBytes * static_cast<std::size_t>(y), rowBytes);
    }
    return out;
}

// `data` as one zlib stream, by ISA-L's fastest level that searches for matches: on a drawing's
// long runs of one level it compresses about nine times as fast as zlib, for a tenth more bytes.
// Nothing when memory runs out.
std::optional<std::vector<std::uint8_t>> zlibStream(std::span<const std::uint8_t> data) {
    auto stream = std::make_unique<isal_zstream>();
    const auto levelBuffer = uninitialised(ISAL_DEF_LVL1_SMALL);
    if (!levelBuffer) return std::nullopt;
    isal_deflate_init(stream.get());
    stream->level = 1;
    stream->level_buf = levelBuffer.get();
    stream->level_buf_size = ISAL_DEF_LVL1_SMALL;
    stream->gzip_flag = IGZIP_ZLIB;
    stream->flush = NO_FLUSH;
    // The library counts in 32 bits: the input goes in, and the output comes out, a stretch at a time.
    constexpr std::size_t kStretch = std::size_t{1} << 30;
    std::vector<std::uint8_t> out(data.size() / 8 + 1024);  // a drawing needs far less; grown when not
    std::size_t written = 0;
    while (stream->internal_state.state != ZSTATE_END) {
        if (stream->avail_in == 0 && !data.empty()) {
            const std::size_t take = std::min(data.size(), kStretch);
            stream->next_in = const_cast<std::uint8_t*>(data.data());
            stream->avail_in = static_cast<std::uint32_t>(take);
            data = data.subspan(take);
        }
        stream->end_of_stream = data.empty();
        if (written == out.size()) out.resize(out.size() * 2);
        const std::size_t room = std::min(out.size() - written, kStretch);
        stream->next_out = out.data() + written;
        stream->avail_out = static_cast<std::uint32_t>(room);
        if (isal_deflate(stream.get()) != COMP_OK) return std::nullopt;
        written += room - stream->avail_out;
    }
    out.resize(written);
    return out;
}

// The drawing's scanlines compressed apart and written as the image's one data chunk; libpng
// writes the header, the colour space and the end, and every chunk's checksum.
std::vector<std::uint8_t> encodeDrawing(const Image& image) {
    std::vector<std::uint8_t> out;
    Scanlines rows = greyScanlines(image);
    if (!rows.bytes) rows = rgbaScanlines(image);
    if (!rows.bytes) return out;
    const auto compressed = zlibStream({rows.bytes.get(), rows.size});
    rows.bytes.reset();
    if (!compressed) return out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return out;
    png_infop info = png_create_info_struct(png);
    // Everything with a destructor is made before the jump point: a failed write jumps back past
    // no C++ object.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return {};
    }
    png_set_write_fn(png, &out, appendTo, noFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 rows.grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(png, info);
    png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), compressed->data(), compressed->size());
    png_write_chunk(png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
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
