/*
 * Builds the pay-way choice row. `init` lays out one 95 x 30 item: a 20-point toggle button and a
 * title label. `makeRow`, behind the two public creators, places `count` of these items side by
 * side in a plain container. Each item's button sends TouchUpInside to the item itself, which
 * selects the button and passes the item and its tag to the item's delegate. Deselecting the other
 * items is left to the delegate.
 */
#include "app/controls/ChooseView.h"

#include "platform/store/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

namespace app {

namespace ui = platform::ui;
using platform::store::localizedString;

namespace {
// The nib's label font.
constexpr double kNibFontSize = 14;
}  // namespace

ChooseView::ChooseView() : View({0, 0, 95, 30}) {}

std::shared_ptr<ChooseView> ChooseView::init() {
    auto item = std::make_shared<ChooseView>();
    // The button sits directly on the item, so `tapChooseBtn` can recover the item as the button's
    // superview.
    item->chooseBtn = std::make_shared<ui::Button>(ui::Rect{2, 5, 20, 20});
    item->chooseBtn->setName("chooseBtn");
    item->chooseBtn->setImage(ui::Image::named("pay_choose_normal"), ui::ControlStateNormal);
    item->chooseBtn->setImage(ui::Image::named("pay_choose_selected"), ui::ControlStateSelected);
    item->addSubview(item->chooseBtn);
    item->chooseLabel = std::make_shared<ui::Label>(ui::Rect{24, 0, 71, 30});
    item->chooseLabel->setName("chooseLabel");
    item->chooseLabel->setFont(ui::Font::system(kNibFontSize));
    item->chooseLabel->setTextColor(ui::Color::hex("333333"));
    item->addSubview(item->chooseLabel);
    // The item is both owner and target, so the tap handler runs on the very item whose delegate
    // it notifies.
    item->chooseBtn->addTarget(item, &ChooseView::tapChooseBtn, ui::ControlEvent::TouchUpInside);
    return item;
}

std::shared_ptr<ui::View> ChooseView::makeRow(double x, double y, const std::shared_ptr<ChooseViewDelegate>& delegate,
                                              int count, bool second) {
    auto container = std::make_shared<ui::View>();
    container->setName("chooseRow");
    const char* titles[] = {"CreditCardPayment", "AccountToPay", "QuickPayment"};
    // With `second` set, the titles become card payment, quick payment and quick payment, so tag 2
    // now means quick payment.
    if (second) titles[1] = "QuickPayment";
    for (int i = 1; i <= count; ++i) {
        auto item = init();
        item->setDelegate(delegate);
        // Items past the third have no title text but are still built, tagged and laid out.
        bool titled = i <= 3;
        item->chooseLabel->setText(titled ? localizedString(titles[i - 1]) : std::string());
        // Only the first style shrinks the label to 12 points; the second keeps the 14-point font
        // from `init`.
        if (!second) item->chooseLabel->setFont(ui::Font::system(12));
        // Tags start at 1, and the tag is the index the delegate receives.
        item->setTag(i);
        const ui::Rect& f = item->frame();
        // The items abut with no gap: for example, item 3 lands at x = 2 * 95 = 190.
        item->setFrame({(i - 1) * f.width, 0, f.width, f.height});
        if (i == 1) item->chooseBtn->setSelected(true);
        container->addSubview(item);
    }
    // The container is exactly `count` items wide; with a count of 0 it is an empty, zero-width
    // view.
    container->setFrame({x, y, chooseWidth() * count, chooseHeight()});
    return container;
}

std::shared_ptr<ui::View> ChooseView::creatChooseViewWithOriginX(double x, double y,
                                                                 const std::shared_ptr<ChooseViewDelegate>& delegate,
                                                                 int count) {
    return makeRow(x, y, delegate, count, false);
}

std::shared_ptr<ui::View> ChooseView::secondCreatChooseViewWithOriginX(
    double x, double y, const std::shared_ptr<ChooseViewDelegate>& delegate, int count) {
    return makeRow(x, y, delegate, count, true);
}

void ChooseView::tapChooseBtn(ui::Control& button) {
    button.setSelected(true);
    // The cast succeeds only while the button is still a direct subview of a ChooseView; otherwise
    // the delegate is not called.
    auto item = std::dynamic_pointer_cast<ChooseView>(button.superview());
    if (auto d = delegate(); d && item) d->chooseView(*item, item->tag());
}

}  // namespace app
