/*
 * Draws the page dots and runs the banner's carousel without a timer. restartClock records an
 * epoch and the page shown at that moment. followClock is called from layout, currentPage and
 * taps; it counts the intervals passed since the epoch and moves the dots. refresh then reads the
 * dots' page to choose the picture. nextChangeByClock tells the caller when the next turn is due.
 */
#include "platform/ui/BannerView.h"

#include <algorithm>

#include "platform/ui/Canvas.h"
#include "platform/ui/ImageView.h"

namespace platform::ui {

void PageDots::draw(Canvas& canvas) const {
    View::draw(canvas);
    // The dots are centred. With 3 pages dotsWidth is 3*7 + 2*8 = 37, so on a 100-wide view the
    // first dot starts at x 31.5.
    double x = (bounds().width - dotsWidth()) / 2, y = (bounds().height - kDot) / 2;
    for (std::size_t i = 0; i < pages_; ++i, x += kDot + kGap)
        canvas.fillEllipse({x, y, kDot, kDot}, i == current_ ? Color::white() : Color::gray(0.7));
}

std::shared_ptr<BannerView> BannerView::create(Rect frame, std::vector<std::shared_ptr<const Image>> images,
                                               std::shared_ptr<const Image> placeholder) {
    auto banner = std::make_shared<BannerView>(frame);
    // image_ and dots_ must exist before setImages runs, because it reads and sets the dots' page.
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
    restartClock();
    refresh();
}

void BannerView::setPlaceholder(std::shared_ptr<const Image> placeholder) {
    placeholder_ = std::move(placeholder);
    refresh();
}

void BannerView::showPage(std::size_t page) {
    dots_->setCurrentPage(page);
    restartClock();
    refresh();
}

void BannerView::setAutoScrollInterval(Duration interval) {
    // Settling the page under the old interval first makes the new interval count from the page
    // actually on screen.
    followClock();
    interval_ = interval;
    restartClock();
}

void BannerView::restartClock() {
    epoch_ = now();
    epochPage_ = dots_->currentPage();
}

void BannerView::followClock() const {
    if (interval_ <= Duration::zero() || images_.size() < 2) return;
    // Elapsed time before the epoch is clamped to zero steps. Example: epoch page 1, 4 pictures,
    // interval 3 s and 7 s elapsed gives 2 steps, so the page is (1+2)%4 = 3.
    auto steps = static_cast<std::size_t>(std::max(Duration::zero(), now() - epoch_) / interval_);
    std::size_t page = (epochPage_ + steps) % images_.size();
    // When the page is unchanged, nothing is refreshed and no transition is added on each layout.
    if (page == dots_->currentPage()) return;
    dots_->setCurrentPage(page);
    refresh();
    // The page turns under the finger: a tap while it slides in is a tap on that page.
    image_->addPushTransition(TransitionSubtype::FromRight, kPageSlideDuration, {.allowUserInteraction = true});
}

std::optional<Instant> BannerView::nextChangeByClock(Instant t) const {
    if (interval_ <= Duration::zero() || images_.size() < 2) return std::nullopt;
    auto steps = std::max(Duration::zero(), t - epoch_) / interval_;
    // Returns the next interval boundary after t. With a 3 s interval and t 7 s past the epoch,
    // steps is 2, so the answer is epoch + 9 s.
    return epoch_ + (steps + 1) * interval_;
}

void BannerView::refresh() const {
    std::size_t page = dots_->currentPage();
    // An out-of-range page (for example with no pictures) or a null picture shows the placeholder.
    image_->setImage(page < images_.size() && images_[page] ? images_[page] : placeholder_);
    placeSubviews();
}

void BannerView::placeSubviews() const {
    image_->setFrame(bounds());
    dots_->setFrame({0, bounds().height - 20, bounds().width, 14});
}

void BannerView::layoutSubviews() {
    followClock();
    placeSubviews();
}

void BannerView::touchesEnded(Point location) {
    followClock();
    // The clock is followed first so the delegate hears the page on screen now. Taps outside the
    // bounds, or on a banner with no pictures, are ignored.
    if (!bounds().contains(location) || images_.empty()) return;
    if (auto d = delegate_.lock()) d->bannerViewDidSelectItem(*this, dots_->currentPage());
}

}  // namespace platform::ui
