// A first-run guide: full-size pages side by side, one shown at a time, with page dots and a
// skip button. A swipe turns the page; a swipe past the last page, or the skip button, fades
// the guide out, removes it and tells the delegate that the guide finished.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace platform {
class Timer;
}

namespace platform::ui {

class Button;
class IntroPager;

class IntroPagerDelegate {
  public:
    virtual ~IntroPagerDelegate() = default;
    // Once per guide, after it has faded out and left its superview.
    virtual void introDidFinish(IntroPager&) {}
};

class IntroPager : public View {
  public:
    static constexpr Duration kFadeOutDuration = 300ms;

    // Guides are made through create(), which connects the skip button. Each page is laid over
    // the whole frame.
    static std::shared_ptr<IntroPager> create(Rect frame, std::vector<std::shared_ptr<View>> pages);
    // A page showing `image` over the whole frame; like any image it takes no touches unless
    // the caller enables them (for a button on the page).
    static std::shared_ptr<View> imagePage(Rect frame, std::shared_ptr<const Image> image);
    explicit IntroPager(Rect frame = {});

    std::string kind() const override { return "IntroPager"; }

    // Not retained.
    void setDelegate(std::weak_ptr<IntroPagerDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<IntroPagerDelegate> delegate() const { return delegate_.lock(); }

    const std::vector<std::shared_ptr<View>>& pages() const { return pages_; }
    std::size_t currentPage() const { return current_; }
    // Out of range: nothing.
    void scrollToPage(std::size_t index, bool animated = false);
    // The skip button (titled "Skip", bottom right); hide it or retitle it as needed.
    const std::shared_ptr<Button>& skipButton() const { return skip_; }

    // Adds the guide over the whole of `view` (it keeps covering it when the view changes size)
    // and fades it in over `duration`.
    void showInView(const std::shared_ptr<View>& view, Duration duration);
    // Fades the guide out over `duration`, then removes it and tells the delegate (once). The
    // click that calls it, if it landed on the guide, takes the rest of its double click with it.
    void hideWithFadeOutDuration(Duration duration);
    bool isFinished() const { return finished_; }

    void layoutSubviews() override;
    bool touchesBegan(Point location) override;
    void touchesMoved(Point location) override;
    void touchesEnded(Point location) override;

  private:
    void finish();

    std::weak_ptr<IntroPagerDelegate> delegate_;
    std::vector<std::shared_ptr<View>> pages_;
    std::vector<std::shared_ptr<View>> dots_;
    std::shared_ptr<Button> skip_;
    std::size_t current_ = 0;
    bool hiding_ = false;
    bool finished_ = false;
    std::shared_ptr<Timer> fade_;
    bool touching_ = false;
    Point touchStart_;
    Point touchLast_;
};

}  // namespace platform::ui
