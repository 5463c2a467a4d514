#include "platform/device/CodeReader.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>

#include <zbar.h>

namespace platform::device {

namespace {

struct ScannerFree {
    void operator()(zbar::zbar_image_scanner_t* s) const { zbar::zbar_image_scanner_destroy(s); }
};
struct ImageFree {
    void operator()(zbar::zbar_image_t* i) const { zbar::zbar_image_destroy(i); }
};

// 8-bit luma (ITU-R BT.601 weights, 299/587/114 per mille), each pixel first laid over white
// by its alpha, so a transparent background reads as paper.
std::vector<std::uint8_t> luma(const image::Image& picture) {
    std::vector<std::uint8_t> grey(std::size_t(picture.width) * picture.height);
    const std::uint8_t* p = picture.rgba.data();
    for (std::size_t i = 0; i < grey.size(); ++i, p += 4) {
        unsigned y = (299u * p[0] + 587u * p[1] + 114u * p[2]) / 1000u;
        grey[i] = std::uint8_t((y * p[3] + 255u * (255u - p[3])) / 255u);
    }
    return grey;
}

}  // namespace

std::vector<DecodedCode> readCodes(const image::Image& picture) {
    std::vector<DecodedCode> codes;
    if (!picture.hasPixels()) return codes;
    std::unique_ptr<zbar::zbar_image_scanner_t, ScannerFree> scanner(zbar::zbar_image_scanner_create());
    std::unique_ptr<zbar::zbar_image_t, ImageFree> frame(zbar::zbar_image_create());
    if (!scanner || !frame) return codes;
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 1);
    std::vector<std::uint8_t> grey = luma(picture);
    zbar::zbar_image_set_format(frame.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(frame.get(), unsigned(picture.width), unsigned(picture.height));
    // The buffer stays ours (no clean-up handler); it outlives the zbar image.
    zbar::zbar_image_set_data(frame.get(), grey.data(), grey.size(), nullptr);
    if (zbar::zbar_scan_image(scanner.get(), frame.get()) <= 0) return codes;
    for (const zbar::zbar_symbol_t* s = zbar::zbar_image_first_symbol(frame.get()); s; s = zbar::zbar_symbol_next(s)) {
        DecodedCode code;
        code.text.assign(zbar::zbar_symbol_get_data(s), zbar::zbar_symbol_get_data_length(s));
        code.symbology = zbar::zbar_get_symbol_name(zbar::zbar_symbol_get_type(s));
        int left = INT_MAX, top = INT_MAX;
        for (unsigned i = 0, n = zbar::zbar_symbol_get_loc_size(s); i < n; ++i) {
            left = std::min(left, zbar::zbar_symbol_get_loc_x(s, i));
            top = std::min(top, zbar::zbar_symbol_get_loc_y(s, i));
        }
        code.x = left == INT_MAX ? 0 : left;
        code.y = top == INT_MAX ? 0 : top;
        codes.push_back(std::move(code));
    }
    // zbar lists what it found in no particular order; a person reads a row of codes at a
    // time, and codes whose tops lie in one quarter of the picture's height form a row.
    const int row = std::max(1, picture.height / 4);
    std::stable_sort(codes.begin(), codes.end(), [row](const DecodedCode& a, const DecodedCode& b) {
        if (a.y / row != b.y / row) return a.y < b.y;
        return a.x < b.x;
    });
    return codes;
}

}  // namespace platform::device
