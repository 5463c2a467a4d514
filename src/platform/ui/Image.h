// Views hold images of the image library; the view code names the type as its own.
#pragma once

#include "platform/image/Image.h"

namespace platform::ui {

using image::Image;

}  // namespace platform::ui
