#include "platform/ui/BannerView.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/ImageView.h"

namespace platform::ui {

void PageDots::draw(Canvas& canvas) const {
    View::draw(canvas);
    double x = (bounds().width - dotsWidth()) / 2, y = (bounds().height - kDot) / 2;
    for (std::size_t i = 0; i < pages_; ++i, x += kDot + kGap)
        canvas.fillEllipse({x, y, kDot, kDot}, i == current_ ? Color::white() : Color::gray(0.7));
}

std::shared_ptr<BannerView> BannerView::create(Rect frame, std::vector<std::shared_ptr<const Image>> images,
                                               std::shared_ptr<const Image> placeholder) {
    auto banner = std::make_shared<BannerView>(frame);
    banner->image_ = std::make_shared<ImageView>(banner->bounds());
    banner->image_->setName("bannerImage");
    banner->addSubview(banner->image_);
    banner->dots_ = std::make_shared<PageDots>();
    banner->dots_->setName("bannerDots");
    banner->addSubview(banner->dots_);
    banner->placeholder_ = std::move(placeholder);
    banner->setImages(std::move(images));
    return banner;
}

BannerView::BannerView(Rect frame) : View(frame) { setClipsToBounds(true); }

void BannerView::setImages(std::vector<std::shared_ptr<const Image>> images) {
    images_ = std::move(images);
    dots_->setNumberOfPages(images_.size());
    dots_->setCurrentPage(0);
    refresh();
}

void BannerView::setPlaceholder(std::shared_ptr<const Image> placeholder) {
    placeholder_ = std::move(placeholder);
    refresh();
}

void BannerView::showPage(std::size_t page) {
    dots_->setCurrentPage(page);
    refresh();
}

void BannerView::refresh() {
    std::size_t page = dots_->currentPage();
    image_->setImage(page < images_.size() && images_[page] ? images_[page] : placeholder_);
    layoutSubviews();
}

void BannerView::layoutSubviews() {
    image_->setFrame(bounds());
    dots_->setFrame({0, bounds().height - 20, bounds().width, 14});
}

void BannerView::touchesEnded(Point location) {
    if (!bounds().contains(location) || images_.empty()) return;
    if (auto d = delegate_.lock()) d->bannerViewDidSelectItem(*this, dots_->currentPage());
}

}  // namespace platform::ui
