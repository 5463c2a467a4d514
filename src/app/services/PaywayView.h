// The pay-way sheet of the personal recharge: a dimmed screen with a white sheet sliding up from
// the bottom that offers card, account and quick pay. A tapped row is reported to the delegate
// at once and the sheet goes half a second later; the close button slides it away unreported.
// Either click takes the rest of its double click with it: the second click chooses nothing
// again and taps nothing that comes in the sheet's place.
#pragma once

#include <memory>
#include <string>

#include "platform/core/Clock.h"
#include "platform/ui/View.h"

namespace platform::ui {
class Button;
class Control;
class ImageView;
}  // namespace platform::ui

namespace app {

class paywayViewDelegate {
  public:
    virtual ~paywayViewDelegate() = default;
    // `tag` is the tapped row's: 1001 card, 1002 account, 1003 quick pay.
    virtual void paywayViewFinishTag(int tag) = 0;
};

class PaywayView : public platform::ui::View {
  public:
    static constexpr int kCardTag = 1001, kAccountTag = 1002, kQuickPayTag = 1003;
    static constexpr double kSheetHeight = 260;
    static constexpr platform::Duration kSlide = std::chrono::milliseconds(500);
    static constexpr platform::Duration kRemoveAfterChoice = std::chrono::milliseconds(500);

    // A sheet covering `frame` (the host's view), row 1001 marked, sliding in.
    static std::shared_ptr<PaywayView> create(platform::ui::Rect frame);
    std::string kind() const override { return "PaywayView"; }

    void acitonBtn(platform::ui::Control& sender);
    void closeView(platform::ui::Control& sender);

    std::weak_ptr<paywayViewDelegate> delegate;
    std::shared_ptr<platform::ui::View> whileView;
    std::shared_ptr<platform::ui::ImageView> rightImageA, rightImageB, rightImageC;

    explicit PaywayView(platform::ui::Rect frame);

  private:
    void build();
};

}  // namespace app
