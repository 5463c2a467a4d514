/*
 * Builds and runs the pay-way sheet. `create` makes the view and then calls `build`, which calls
 * `shared_from_this` for the button targets and so needs the object already owned by a
 * `shared_ptr`. `build` lays a black backdrop at 0.6 alpha over the whole frame and puts a white
 * sheet of 260 points just below the bottom edge. It fills the sheet with three rows of 64 points,
 * then slides it up. A row tap marks that row, reports its tag to the delegate and removes the
 * view after a timer; the close button slides the sheet back down and removes the view when that
 * slide ends.
 */
#include "app/services/PaywayView.h"

#include "app/account/AccountSupport.h"
#include "app/services/ServiceOrderSupport.h"
#include "app/util/Common.h"
#include "platform/core/Timer.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TouchInput.h"

namespace app {

namespace ui = platform::ui;

PaywayView::PaywayView(ui::Rect frame) : ui::View(frame) {}

// This is the only way to get a working sheet: `build` needs `shared_from_this`, which fails
// inside the constructor.
std::shared_ptr<PaywayView> PaywayView::create(ui::Rect frame) {
    auto v = std::make_shared<PaywayView>(frame);
    v->build();
    return v;
}

void PaywayView::build() {
    setName("PaywayView");
    ui::Rect b = bounds();
    auto backdrop = std::make_shared<ui::View>(b);
    backdrop->setBackgroundColor(ui::Color::black());
    backdrop->setAlpha(0.6);
    addSubview(backdrop);
    // The sheet starts with its top on the bottom edge, fully off-screen; the last line of `build`
    // animates it to `b.height - 260`.
    whileView = std::make_shared<ui::View>(ui::Rect{0, b.height, b.width, kSheetHeight});
    whileView->setName("whileView");
    whileView->setBackgroundColor(ui::Color::white());
    addSubview(whileView);

    auto self = std::static_pointer_cast<PaywayView>(shared_from_this());
    whileView->addSubview(makeLabel({0, 12, b.width, 20}, "选择支付方式", 13, Common::hexStringToColor("444444"), "",
                                    ui::TextAlignment::Center));
    auto close = std::make_shared<ui::Button>(ui::Rect{15, 15, 15, 15});
    close->setName("paywayClose");
    close->setImage(ui::Image::named("delete"));
    close->addTarget(self, &PaywayView::closeView, ui::ControlEvent::TouchUpInside);
    whileView->addSubview(close);
    auto separator = [&](double y) {
        auto line = std::make_shared<ui::View>(ui::Rect{0, y, b.width, 0.5});
        line->setBackgroundColor(Common::hexStringToColor("e5e5e5"));
        whileView->addSubview(line);
    };
    separator(44);
    struct Row {
        int tag;
        const char* title;
        const char* icon;
        // Points at the member that keeps this row's check mark, so the loop can fill
        // `rightImageA`/`B`/`C` for `acitonBtn` to toggle.
        std::shared_ptr<ui::ImageView>* mark;
    };
    const Row rows[] = {{kCardTag, "刷卡支付", "ZHCZ_icon1", &rightImageA},
                        {kAccountTag, "账户支付", "ZHCZ_icon3", &rightImageB},
                        {kQuickPayTag, "快捷支付", "ZHCZ_icon2", &rightImageC}};
    // Rows start one point below the separator at 44 and are 64 points tall: 45, 109 and 173,
    // ending at 237 inside the 260-point sheet.
    double y = 45;
    for (const Row& row : rows) {
        whileView->addSubview(
            std::make_shared<ui::ImageView>(ui::Rect{15, y + 17, 30, 30}, ui::Image::named(row.icon)));
        whileView->addSubview(makeLabel({55, y + 22, 120, 20}, row.title, 13, Common::hexStringToColor("444444")));
        auto button = std::make_shared<ui::Button>(ui::Rect{0, y, b.width, 64});
        button->setName("payway" + std::to_string(row.tag));
        button->setTag(row.tag);
        button->setBackgroundColor(ui::Color::clear());
        button->addTarget(self, &PaywayView::acitonBtn, ui::ControlEvent::TouchUpInside);
        whileView->addSubview(button);
        auto mark =
            std::make_shared<ui::ImageView>(ui::Rect{b.width - 40, y + 22, 20, 20}, ui::Image::named("selected"));
        mark->setName("paywayMark" + std::to_string(row.tag));
        mark->setHidden(row.tag != kCardTag);
        whileView->addSubview(mark);
        *row.mark = mark;
        y += 64;
        // Separators go only between rows, at 109 and 173, not after the last row.
        if (row.tag != kQuickPayTag) separator(y);
    }
    services::animate(whileView, {0, b.height - kSheetHeight, b.width, kSheetHeight}, 1, kSlide);
}

void PaywayView::acitonBtn(ui::Control& sender) {
    // The sheet goes half a second after a choice: a double click's second click, on the sheet
    // still there or on what comes in its place, is not another choice. Meanwhile it only shows
    // the choice: the next tap reaches the screen beneath it.
    ui::panelStartsWayOut(*this);
    setUserInteractionEnabled(false);
    int tag = sender.tag();
    // Each mark hides unless its tag matches, so afterwards only the tapped row's mark shows.
    rightImageA->setHidden(tag != kCardTag);
    rightImageB->setHidden(tag != kAccountTag);
    rightImageC->setHidden(tag != kQuickPayTag);
    // The delegate is weak: if it is gone, the choice is not reported, but the sheet still goes.
    if (auto d = delegate.lock()) d->paywayViewFinishTag(tag);
    std::weak_ptr<ui::View> weak = shared_from_this();
    // The timer holds only a weak pointer, so it keeps nothing alive; if the view is already
    // released, the timer does nothing.
    platform::Timer::scheduled(kRemoveAfterChoice, false, [weak](platform::Timer&) {
        if (auto me = weak.lock()) me->removeFromSuperview();
    });
}

void PaywayView::closeView(ui::Control&) {
    ui::panelStartsWayOut(*this);
    ui::Rect b = bounds();
    std::weak_ptr<ui::View> weak = shared_from_this();
    // Slides back to the starting position below the edge and removes the view only when the slide
    // ends; the delegate is never told.
    services::animate(whileView, {0, b.height, b.width, kSheetHeight}, 1, kSlide, [weak] {
        if (auto me = weak.lock()) me->removeFromSuperview();
    });
}

}  // namespace app
