/*
 * Signature panel for the card holder. loadView builds a view holding a bar, the amount label, a
 * drawing area and three buttons, each named so the panel's layout and viewDidLoad can find it by
 * name. showPanelIn writes the amount, turns the view and lays it over a host view. Confirm hands
 * the drawn image to the delegate, then hidePanel clears the strokes and removes the view. Cancel
 * first asks through a tagged alert, whose button 0 hides the panel.
 */
#include "app/checkout/HandSignViewController.h"

#include "app/checkout/CheckoutSupport.h"
#include "app/shell/FeedbackHUD.h"
#include "app/util/Common.h"
#include "platform/store/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/DrawingView.h"
#include "platform/ui/Label.h"

namespace app {

namespace ui = platform::ui;
using platform::store::localizedString;

namespace {

// The panel's view lays itself out in its bounds, which are landscape once it is turned.
class HandSignPanel : public ui::View {
  public:
    // Example with bounds of 568×320: the drawing area is 536 wide and 320-44-38-56 = 182 high.
    // The buttons sit at y 272, at x 16, 224 and 432.
    void layoutSubviews() override {
        ui::Rect b = bounds();
        const double bar = 44, margin = 16, buttons = 56;
        place("navView", {0, 0, b.width, bar});
        // The title takes the bar's frame; it is added after navView so it draws over it.
        place("navTitle", {0, 0, b.width, bar});
        place("moneyLbl", {margin, bar + 6, b.width - 2 * margin, 26});
        place("drawingView", {margin, bar + 38, b.width - 2 * margin, b.height - bar - 38 - buttons});
        const double w = 120, h = 40, y = b.height - buttons + 8;
        place("clearBtn", {margin, y, w, h});
        place("cancelBtn", {(b.width - w) / 2, y, w, h});
        place("confirmBtn", {b.width - margin - w, y, w, h});
    }

  private:
    void place(const std::string& name, const ui::Rect& r) {
        // A name with no view is skipped, and the other views are still placed.
        if (auto v = viewNamed(name)) v->setFrame(r);
    }
};

std::shared_ptr<ui::Button> panelButton(const std::string& name, const std::string& title, const ui::Color& bg,
                                        const ui::Color& text) {
    // The frame starts empty; layoutSubviews places the button by the name set below.
    auto b = std::make_shared<ui::Button>(ui::Rect{}, title);
    b->setName(name);
    b->setBackgroundColor(bg);
    b->setTitleColor(text);
    b->setCornerRadius(5);
    return b;
}

}  // namespace

void HandSignViewController::loadView() {
    auto v = std::make_shared<HandSignPanel>();
    v->setBackgroundColor(ui::Color::hex("f2f2f2"));
    navView = std::make_shared<ui::View>();
    navView->setName("navView");
    navView->setBackgroundColor(ui::Color::hex("3B3839"));
    v->addSubview(navView);
    auto title = std::make_shared<ui::Label>(ui::Rect{}, "持卡人签名");
    title->setName("navTitle");
    title->setTextColor(ui::Color::white());
    title->setFont(ui::Font::boldSystem(18));
    title->setTextAlignment(ui::TextAlignment::Center);
    v->addSubview(title);
    moneyLbl = std::make_shared<ui::Label>();
    moneyLbl->setName("moneyLbl");
    moneyLbl->setTextColor(ui::Color::hex("333333"));
    v->addSubview(moneyLbl);
    drawingView = std::make_shared<ui::DrawingView>();
    drawingView->setName("drawingView");
    drawingView->setBackgroundColor(ui::Color::white());
    drawingView->setBorder(1, ui::Color::hex("d5d5d5"));
    v->addSubview(drawingView);
    v->addSubview(panelButton("clearBtn", "清除", ui::Color::white(), ui::Color::hex("333333")));
    v->addSubview(panelButton("cancelBtn", "取消", ui::Color::white(), ui::Color::hex("333333")));
    v->addSubview(panelButton("confirmBtn", "确定", ui::Color::hex("14b9d5"), ui::Color::white()));
    // The screen-sized frame here is set again by showPanelIn after the view is turned.
    v->setFrame(ui::Application::shared().screenBounds());
    setView(v);
}

void HandSignViewController::viewDidLoad() {
    auto self = std::static_pointer_cast<HandSignViewController>(shared_from_this());
    drawingView->setLineWidth(kLineWidth);
    // The buttons are not kept in fields, so they are found by the names loadView gave them. The
    // cast relies on those views having been made by panelButton.
    auto button = [&](const char* name) { return std::static_pointer_cast<ui::Button>(view()->viewNamed(name)); };
    button("clearBtn")->addTarget(self, &HandSignViewController::clear, ui::ControlEvent::TouchUpInside);
    button("cancelBtn")->addTarget(self, &HandSignViewController::cancelBtnClick, ui::ControlEvent::TouchUpInside);
    button("confirmBtn")->addTarget(self, &HandSignViewController::takeScreenshot, ui::ControlEvent::TouchUpInside);
}

void HandSignViewController::showPanelIn(const std::shared_ptr<ui::View>& host) {
    if (!host) return;
    isShow_ = true;
    const auto& v = view();
    // With no order or no amount, the formatter gets an empty amount.
    std::string amount = order_ && order_->orderAmt() ? *order_->orderAmt() : std::string();
    moneyLbl->setText(checkout::formatText(localizedString("PayTheAmount"), Common::rerverseOrderAmtFormat(amount)));
    // The view is turned and sized before it joins the host, so it never shows unturned.
    v->setRotation(kRotation);
    v->setFrame(ui::Application::shared().screenBounds());
    host->addSubview(v);
}

void HandSignViewController::hidePanel() {
    isShow_ = false;
    // Clearing here makes every showing start blank, whether the panel closed by confirming or by
    // cancelling.
    drawingView->clear();
    view()->removeFromSuperview();
}

void HandSignViewController::takeScreenshot(ui::Control&) {
    // With no stroke the toast asks for a signature and the panel stays up.
    if (!drawingView->hasStroke()) {
        FeedbackHUD::showHUDAddedTo(view(), localizedString("Sign"));
        return;
    }
    auto signature = drawingView->sharedImage();
    // The panel keeps itself alive through the call: the delegate may drop it.
    auto keep = shared_from_this();
    // With no delegate the image is dropped, but the panel still hides.
    if (auto d = delegate()) d->handsignFinished(std::move(signature));
    hidePanel();
}

void HandSignViewController::clear(ui::Control&) { drawingView->clear(); }

void HandSignViewController::cancelBtnClick(ui::Control&) {
    auto self = std::static_pointer_cast<HandSignViewController>(shared_from_this());
    auto alert = std::make_shared<ui::AlertView>(
        localizedString("ConfirmToCancel?"), "", std::weak_ptr<ui::AlertViewDelegate>(self),
        localizedString("ConfirmCancel"), std::vector<std::string>{localizedString("ShutDown")});
    alert->setTag(kCancelAlertTag);
    alert->show();
}

void HandSignViewController::alertViewClickedButtonAtIndex(ui::AlertView& alert, int index) {
    // Only the cancel alert's button at index 0 hides the panel; any other button just closes the
    // alert and leaves the signature as drawn.
    if (alert.tag() == kCancelAlertTag && index == 0) hidePanel();
}

}  // namespace app
