/*
 * Builds and runs the reader-kind chooser. loadView lays a dimmed full-screen backdrop holding a
 * white box with a heading and three buttons, viewDidLoad wires each button to its action, and
 * show slides the box up over the host. Each action passes its reader-kind text to choose, which
 * stores it and hands it, with the panel's view, to the receiver the host installed.
 * viewWillAppear empties the stored choice, so payWay() reports only a choice made since the panel
 * last appeared.
 */
#include "app/checkout/PayWayViewController.h"

#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

namespace app {

namespace ui = platform::ui;

void PayWayViewController::loadView() {
    auto screen = ui::Application::shared().screenBounds();
    // The panel covers its host: a dimmed backdrop with the choice in a box at its middle.
    auto v = std::make_shared<ui::View>(screen);
    v->setBackgroundColor(ui::Color::gray(0, 0.45));
    // The box keeps 30 points on each side and sits 40 points above centre: on a 375 by 667 screen
    // it is 315 wide at y 168.5, from (667 - 250) / 2 - 40.
    const double boxW = screen.width - 60, boxH = 250;
    auto box = std::make_shared<ui::View>(ui::Rect{30, (screen.height - boxH) / 2 - 40, boxW, boxH});
    box->setName("payWayBox");
    box->setBackgroundColor(ui::Color::white());
    box->setCornerRadius(8);
    v->addSubview(box);
    auto heading = std::make_shared<ui::Label>(ui::Rect{0, 14, boxW, 30});
    heading->setName("payWayTitle");
    heading->setFont(ui::Font::boldSystem(18));
    heading->setTextColor(ui::Color::hex("333333"));
    heading->setTextAlignment(ui::TextAlignment::Center);
    box->addSubview(heading);
    // Rows are 60 points apart from y 60, so the third 46-point button ends at 226, inside the
    // 250-point box.
    auto button = [&](int i, const char* title, const char* outlet) {
        auto b = std::make_shared<ui::Button>(ui::Rect{20, 60 + i * 60.0, boxW - 40, 46}, title);
        b->setName(outlet);
        b->setBackgroundColor(ui::Color::hex("47a8ef"));
        b->setTitleColor(ui::Color::white());
        b->setCornerRadius(5);
        box->addSubview(b);
        return b;
    };
    itavoBTButton = button(0, kItavoBluetooth, "itavoBTButton");
    dcBTButton = button(1, kDacoriaBluetooth, "dcBTButton");
    itavoPlugeButton = button(2, kAudio, "itavoPlugeButton");
    setView(v);
}

void PayWayViewController::viewDidLoad() {
    auto self = std::static_pointer_cast<PayWayViewController>(shared_from_this());
    setTitle("刷卡方式");
    // The heading is found by name because loadView keeps no member for it; if that view is
    // missing, the title is set on the controller only.
    if (auto heading = std::dynamic_pointer_cast<ui::Label>(view()->viewNamed("payWayTitle")))
        heading->setText(title());
    itavoBTButton->addTarget(self, &PayWayViewController::itavoBTbtn, ui::ControlEvent::TouchUpInside);
    dcBTButton->addTarget(self, &PayWayViewController::dcBTbtn, ui::ControlEvent::TouchUpInside);
    itavoPlugeButton->addTarget(self, &PayWayViewController::itavoPlugeBtn, ui::ControlEvent::TouchUpInside);
}

void PayWayViewController::viewWillAppear(bool) { payWay_.clear(); }

void PayWayViewController::show() {
    const auto& panel = view();
    panel->setHidden(false);
    auto box = panel->viewNamed("payWayBox");
    if (!box) return;
    ui::Rect from = box->frame();
    // The slide starts with the box's top at the panel's bottom edge and ends at the frame
    // loadView gave it.
    from.y = panel->bounds().height;
    box->animateFrameFrom(from, kSlideIn);
}

void PayWayViewController::itavoBTbtn(ui::Control&) { choose(kItavoBluetooth); }
void PayWayViewController::dcBTbtn(ui::Control&) { choose(kDacoriaBluetooth); }
void PayWayViewController::itavoPlugeBtn(ui::Control&) { choose(kAudio); }

void PayWayViewController::choose(const char* payWay) {
    payWay_ = payWay;
    // The receiver may replace itself or drop the panel: call a copy.
    if (auto block = payWayViewControllerBlock_) block(payWay_, view());
}

}  // namespace app
