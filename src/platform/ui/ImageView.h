// Shows one image scaled into its frame.
#pragma once

#include <memory>

#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace platform::ui {

class ImageView : public View {
  public:
    explicit ImageView(Rect frame = {}, std::shared_ptr<const Image> image = nullptr);

    std::string kind() const override { return "ImageView"; }

    const std::shared_ptr<const Image>& image() const { return image_; }
    void setImage(std::shared_ptr<const Image> image) { image_ = std::move(image); }
    // The resource name of the image shown, empty when none or unnamed.
    std::string imageName() const { return image_ ? image_->name : std::string(); }

    void draw(Canvas& canvas) const override;

  private:
    std::shared_ptr<const Image> image_;
};

}  // namespace platform::ui
