#include "platform/image/Image.h"

namespace platform::image {

std::shared_ptr<const Image> Image::named(const std::string& name) {
    auto img = std::make_shared<Image>();
    img->name = name;
    return img;
}

}  // namespace platform::image
