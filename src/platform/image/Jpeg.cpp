#include "platform/image/Jpeg.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

#include "platform/image/Png.h"

namespace platform::image {

namespace {

// libjpeg reports fatal errors through error_exit, which must not return: it jumps back to
// the setjmp of the call in progress. The functions doing the jumping hold only plain locals.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    bool truncated;  // the data ended before the image did
};

void onError(j_common_ptr info) {
    auto* err = reinterpret_cast<ErrorManager*>(info->err);
    std::longjmp(err->jump, 1);
}

void onMessage(j_common_ptr info, int level) {
    auto* err = reinterpret_cast<ErrorManager*>(info->err);
    if (level < 0 && err->base.msg_code == JWRN_JPEG_EOF) err->truncated = true;
}
void quietMessage(j_common_ptr) {}

ErrorManager* setUpErrors(ErrorManager& err) {
    jpeg_std_error(&err.base);
    err.base.error_exit = onError;
    err.base.emit_message = onMessage;
    err.truncated = false;
    err.base.output_message = quietMessage;
    return &err;
}

// Compresses `rgb` (width * height * 3 bytes); false on failure. `out` and `size` receive
// libjpeg's buffer, to be freed by the caller.
bool compress(const std::uint8_t* rgb, int width, int height, int quality, unsigned char** out, unsigned long* size) {
    jpeg_compress_struct info;
    ErrorManager err;
    info.err = &setUpErrors(err)->base;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, out, size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        auto* row = const_cast<JSAMPLE*>(rgb + std::size_t(info.next_scanline) * std::size_t(width) * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

// Reads the header; false when the bytes are no JPEG image.
bool readHeader(jpeg_decompress_struct& info, std::span<const std::uint8_t> bytes) {
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    return jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK;
}

// Decompresses into `rgba`, sized by the caller from the header's dimensions through
// `reserve`; false on failure.
bool decompress(std::span<const std::uint8_t> bytes, Image& out) {
    jpeg_decompress_struct info;
    ErrorManager err;
    info.err = &setUpErrors(err)->base;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    if (!readHeader(info, bytes) || info.image_width == 0 || info.image_height == 0 ||
        info.image_width > JDIMENSION(kMaxJpegSide) || info.image_height > JDIMENSION(kMaxJpegSide) ||
        long(info.image_width) * long(info.image_height) > kMaxJpegPixels) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&info);
    const int width = int(info.output_width);
    const int height = int(info.output_height);
    const int components = info.output_components;
    out.width = width;
    out.height = height;
    out.rgba.assign(std::size_t(width) * std::size_t(height) * 4, 255);
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               JDIMENSION(width * components), 1);
    while (info.output_scanline < info.output_height) {
        int y = int(info.output_scanline);
        jpeg_read_scanlines(&info, row, 1);
        std::uint8_t* dst = out.rgba.data() + std::size_t(y) * std::size_t(width) * 4;
        const JSAMPLE* src = row[0];
        for (int x = 0; x < width; ++x, dst += 4, src += components) {
            if (cmyk) {
                // Adobe writes CMYK inverted: each channel already holds 255 - ink.
                dst[0] = std::uint8_t(src[0] * src[3] / 255);
                dst[1] = std::uint8_t(src[1] * src[3] / 255);
                dst[2] = std::uint8_t(src[2] * src[3] / 255);
            } else {
                dst[0] = src[0];
                dst[1] = src[1];
                dst[2] = src[2];
            }
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    // libjpeg fills the missing rest of a cut image with grey; a cut image is no image.
    return !err.truncated;
}

}  // namespace

std::vector<std::uint8_t> encodeJPEG(const Image& image, double quality) {
    std::vector<std::uint8_t> out;
    if (!image.hasPixels()) return out;
    // Straight alpha composed over white, as a photo has no transparency.
    std::vector<std::uint8_t> rgb(std::size_t(image.width) * std::size_t(image.height) * 3);
    for (std::size_t i = 0, n = std::size_t(image.width) * std::size_t(image.height); i < n; ++i) {
        const std::uint8_t* p = &image.rgba[i * 4];
        for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = std::uint8_t((p[c] * p[3] + 255 * (255 - p[3]) + 127) / 255);
    }
    int q = int(quality * 100 + 0.5);
    q = q < 1 ? 1 : q > 100 ? 100 : q;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    bool ok = compress(rgb.data(), image.width, image.height, q, &buffer, &size);
    if (ok && buffer) out.assign(buffer, buffer + size);
    std::free(buffer);
    return out;
}

Image decodeJPEG(std::span<const std::uint8_t> jpeg) {
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return {};
    Image image;
    if (!decompress(jpeg, image)) return {};
    return image;
}

Image decodeImage(std::span<const std::uint8_t> bytes) {
    static const std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (bytes.size() >= sizeof kPng && std::equal(std::begin(kPng), std::end(kPng), bytes.begin()))
        return decodePNG(bytes);
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return decodeJPEG(bytes);
    return {};
}

Image decodeImageFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    auto size = in.tellg();
    if (size <= 0 || std::uintmax_t(size) > kMaxImageFileBytes) return {};
    in.seekg(0);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return {};
    return decodeImage(bytes);
}

}  // namespace platform::image
