// QR code pictures, over qrencode: black modules on white with a quiet zone, for codes the
// application shows and for pictures that tests and the demo hold up to the camera.
#pragma once

#include <string_view>

#include "platform/image/Image.h"

namespace platform::device {

// The QR code of `data` (error correction level M, the smallest version that holds it),
// `modulePixels` pixels per module, with a white quiet zone of `quietModules` modules on
// every side (ISO/IEC 18004 asks for at least 4). An image without pixels when `data` is
// empty, does not fit a QR code, or a size is not positive (quietModules may be 0).
image::Image qrCodeImage(std::string_view data, int modulePixels = 8, int quietModules = 4);

}  // namespace platform::device
