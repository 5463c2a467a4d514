// The row of pay-way choices above an order form's submit button: one item per way of paying
// (1 card payment through a reader, 2 the account balance, 3 quick payment with a bound bank
// card), side by side, the first selected. A tap selects an item and tells the delegate its
// index; the delegate deselects the other items and keeps the way of paying.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace platform::ui {
class Button;
class Control;
class Label;
}  // namespace platform::ui

namespace app {

class ChooseView;

class ChooseViewDelegate {
  public:
    virtual ~ChooseViewDelegate() = default;
    virtual void chooseView(ChooseView& view, int index) = 0;
};

class ChooseView : public platform::ui::View {
  public:
    // One item's width and the row's height, in points.
    static double chooseWidth() { return 95; }
    static double chooseHeight() { return 30; }

    // A new container holding `count` items at (x, y), sized 95 x count by 30; the caller adds
    // it to its view. The delegate is not retained (the form that adds the row is it).
    static std::shared_ptr<platform::ui::View> creatChooseViewWithOriginX(
        double x, double y, const std::shared_ptr<ChooseViewDelegate>& delegate, int count);
    // The same row with the nib's font, item 2 titled with quick payment (tag 2).
    static std::shared_ptr<platform::ui::View> secondCreatChooseViewWithOriginX(
        double x, double y, const std::shared_ptr<ChooseViewDelegate>& delegate, int count);

    // One item as the nib "ChooseView" lays it out.
    static std::shared_ptr<ChooseView> init();

    std::string kind() const override { return "ChooseView"; }

    void tapChooseBtn(platform::ui::Control& button);
    void tapChooseLabel(platform::ui::Control&) {}

    std::shared_ptr<ChooseViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ChooseViewDelegate> d) { delegate_ = std::move(d); }

    std::shared_ptr<platform::ui::Button> chooseBtn;
    std::shared_ptr<platform::ui::Label> chooseLabel;

    ChooseView();

  private:
    static std::shared_ptr<platform::ui::View> makeRow(double x, double y,
                                                       const std::shared_ptr<ChooseViewDelegate>& delegate, int count,
                                                       bool second);

    std::weak_ptr<ChooseViewDelegate> delegate_;
};

}  // namespace app
