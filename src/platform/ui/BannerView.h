// A banner: pictures shown one at a time across its width, with a row of page dots centred
// along its bottom edge (the current page's dot filled white, the others grey). A picture
// that is missing shows the placeholder. A tap on the banner tells the delegate the page.
//
// Scrolling by itself: with an interval set and two pictures or more, the banner moves on to
// the next page every interval of platform-clock time (after the last page, the first), each
// new picture pushed in from the right. The page follows the clock without a timer: it is
// brought up to date whenever the banner is laid out (the renderer lays out before it draws),
// asked for its page or tapped.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace platform::ui {

class BannerView;
class ImageView;

class BannerViewDelegate {
  public:
    virtual ~BannerViewDelegate() = default;
    virtual void bannerViewDidSelectItem(BannerView&, std::size_t) {}
};

// The dots: one per page, 7 points wide, 8 points apart.
class PageDots : public View {
  public:
    static constexpr double kDot = 7;
    static constexpr double kGap = 8;
    explicit PageDots(Rect frame = {}) : View(frame) { setUserInteractionEnabled(false); }
    std::string kind() const override { return "PageDots"; }
    std::size_t numberOfPages() const { return pages_; }
    void setNumberOfPages(std::size_t n) { pages_ = n; }
    std::size_t currentPage() const { return current_; }
    void setCurrentPage(std::size_t p) { current_ = pages_ ? std::min(p, pages_ - 1) : 0; }
    // The width the dots take.
    double dotsWidth() const { return pages_ ? pages_ * kDot + (pages_ - 1) * kGap : 0; }
    void draw(Canvas& canvas) const override;

  private:
    std::size_t pages_ = 0;
    std::size_t current_ = 0;
};

class BannerView : public View {
  public:
    // Banners are made through create(), which lays out the picture and the dots.
    static std::shared_ptr<BannerView> create(Rect frame, std::vector<std::shared_ptr<const Image>> images,
                                              std::shared_ptr<const Image> placeholder = nullptr);
    explicit BannerView(Rect frame = {});

    std::string kind() const override { return "BannerView"; }

    const std::vector<std::shared_ptr<const Image>>& images() const { return images_; }
    void setImages(std::vector<std::shared_ptr<const Image>> images);
    void setPlaceholder(std::shared_ptr<const Image> placeholder);
    static constexpr Duration kPageSlideDuration = std::chrono::milliseconds(300);
    // The interval carousels scroll at unless they choose another.
    static constexpr Duration kDefaultAutoScrollInterval = std::chrono::seconds(3);

    std::size_t currentPage() const {
        followClock();
        return dots_->currentPage();
    }
    // Shows page `page` (the last one when beyond); scrolling goes on from there.
    void showPage(std::size_t page);
    // Zero (the default) stops the scrolling.
    void setAutoScrollInterval(Duration interval);
    Duration autoScrollInterval() const { return interval_; }
    const std::shared_ptr<PageDots>& pageDots() const { return dots_; }
    const std::shared_ptr<ImageView>& imageView() const { return image_; }

    // Not retained.
    void setDelegate(std::weak_ptr<BannerViewDelegate> d) { delegate_ = std::move(d); }

    void layoutSubviews() override;
    std::optional<Instant> nextChangeByClock(Instant t) const override;
    bool touchesBegan(Point) override { return true; }
    void touchesEnded(Point location) override;

  private:
    void refresh() const;
    void placeSubviews() const;
    // Moves to the page the clock has reached since the last page was set.
    void followClock() const;
    void restartClock();

    std::vector<std::shared_ptr<const Image>> images_;
    std::shared_ptr<const Image> placeholder_;
    std::shared_ptr<ImageView> image_;
    std::shared_ptr<PageDots> dots_;
    std::weak_ptr<BannerViewDelegate> delegate_;
    Duration interval_{};
    Instant epoch_{};  // when epochPage_ was shown
    std::size_t epochPage_ = 0;
};

}  // namespace platform::ui
