#include "sdk/mx/device/DisplayCommands.h"

#include "platform/image/Image.h"

namespace mx {

NVCmdDrawBitmap::NVCmdDrawBitmap(const NVPicBitmap& picture)
    : x(picture.startPoint().x), y(picture.startPoint().y), width(picture.width), height(picture.height) {
    const ImagePtr& image = picture.bitmap;
    if (image && image->hasPixels() && width > 0 && height > 0 &&
        (image->width != width || image->height != height || image->scale != 1)) {
        bitmap = std::make_shared<platform::image::Image>(platform::image::scaled(*image, width, height));
    } else {
        bitmap = image;
    }
}

}  // namespace mx
