#include "platform/device/QrCodeImage.h"

#include <memory>

#include <qrencode.h>

namespace platform::device {

namespace {

struct CodeFree {
    void operator()(QRcode* c) const { QRcode_free(c); }
};

// The most a QR code holds (version 40, 7,089 digits); anything longer cannot fit.
constexpr std::size_t kMaxData = 7089;
// A picture side limit, in pixels, that keeps the RGBA buffer within 256 MB.
constexpr long kMaxSide = 8192;

}  // namespace

image::Image qrCodeImage(std::string_view data, int modulePixels, int quietModules) {
    image::Image out;
    if (data.empty() || data.size() > kMaxData || modulePixels <= 0 || quietModules < 0) return out;
    std::unique_ptr<QRcode, CodeFree> code;
    if (data.find('\0') == std::string_view::npos) {
        // A text: qrencode picks numeric, alphanumeric and byte segments for the shortest code.
        std::string text(data);
        code.reset(QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1));
    } else {
        code.reset(
            QRcode_encodeData(int(data.size()), reinterpret_cast<const unsigned char*>(data.data()), 0, QR_ECLEVEL_M));
    }
    if (!code || code->width <= 0) return out;
    const long modules = code->width + 2L * quietModules;
    if (modules * modulePixels > kMaxSide) return out;
    const int side = int(modules * modulePixels);
    out.width = out.height = side;
    out.rgba.assign(std::size_t(side) * side * 4, 255);
    for (int my = 0; my < code->width; ++my) {
        for (int mx = 0; mx < code->width; ++mx) {
            // Bit 0 of each module byte is set for a dark module.
            if (!(code->data[my * code->width + mx] & 1)) continue;
            int x0 = (mx + quietModules) * modulePixels, y0 = (my + quietModules) * modulePixels;
            for (int y = y0; y < y0 + modulePixels; ++y) {
                std::uint8_t* row = out.rgba.data() + (std::size_t(y) * side + x0) * 4;
                for (int x = 0; x < modulePixels; ++x, row += 4) row[0] = row[1] = row[2] = 0;
            }
        }
    }
    return out;
}

}  // namespace platform::device
