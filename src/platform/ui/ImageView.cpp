/*
 * Draws the held image stretched over the view's bounds, or nothing when none is set.
 */
#include "platform/ui/ImageView.h"

#include "platform/ui/Canvas.h"

namespace platform::ui {

ImageView::ImageView(Rect frame, std::shared_ptr<const Image> image) : View(frame), image_(std::move(image)) {
    setUserInteractionEnabled(false);
}

void ImageView::draw(Canvas& canvas) const {
    if (image_) canvas.image(*image_, bounds());
}

}  // namespace platform::ui
