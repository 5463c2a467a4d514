#include "sdk/mx/device/DisplayCommands.h"

#include "platform/image/Image.h"

namespace mx {

namespace {

// The bitmap field's bytes for rows of `width` dots: one bit a dot, each row whole bytes.
constexpr std::int64_t kBitmapFieldMax = 1024;

bool rowsFitTheField(std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0) return false;
    return (std::int64_t{width} + 7) / 8 * height <= kBitmapFieldMax;
}

}  // namespace

NVCmdDrawBitmap::NVCmdDrawBitmap(const NVPicBitmap& picture)
    : x(picture.startPoint().x), y(picture.startPoint().y), width(picture.width), height(picture.height) {
    const ImagePtr& image = picture.bitmap;
    const bool resample = image && image->hasPixels() && width > 0 && height > 0 &&
                          (image->width != width || image->height != height || image->scale != 1);
    if (!resample) {
        bitmap = image;
    } else if (rowsFitTheField(width, height)) {
        bitmap = std::make_shared<platform::image::Image>(platform::image::scaled(*image, width, height));
    } else {
        // Rows of the stated size would not fit the field whatever they hold: nothing is resampled
        // (a huge stated size would cost that much memory first), and a picture without pixels
        // makes the command fail to pack.
        bitmap = std::make_shared<platform::image::Image>();
    }
}

}  // namespace mx
