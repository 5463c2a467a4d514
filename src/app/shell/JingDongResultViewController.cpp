/*
 * Lays out the collection result in viewDidLoad from input strings that are set before the screen
 * loads. It builds a white header with the amount and status, a white block of four captioned
 * rows, and a finish button that pops to the root. The amount is read as fen and shown in yuan,
 * and the time passes through timeText. The labels are created first and given their text only at
 * the end.
 */
#include "app/shell/JingDongResultViewController.h"

#include <cstdio>

#include "platform/text/LeadingNumber.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

namespace app {

namespace ui = platform::ui;

namespace {

// Only ASCII digits count and the length must match exactly, so an empty string never passes.
bool digitsOfLength(const std::string& text, std::size_t n) {
    if (text.size() != n) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Each label starts with empty text and is filled in after the layout is built.
std::shared_ptr<ui::Label> label(ui::Rect frame, const std::string& name, double size, const char* color,
                                 ui::TextAlignment alignment = ui::TextAlignment::Left) {
    auto l = std::make_shared<ui::Label>(frame, "");
    l->setName(name);
    l->setFont(ui::Font::system(size));
    l->setTextColor(ui::Color::hex(color));
    l->setTextAlignment(alignment);
    return l;
}

}  // namespace

std::string JingDongResultViewController::timeText(const std::string& transDate, const std::string& transTime) {
    // "12345678" becomes "1234-56-78"; a string of any other length or with a non-digit stays as
    // it came.
    std::string date = digitsOfLength(transDate, 8)
                           ? transDate.substr(0, 4) + "-" + transDate.substr(4, 2) + "-" + transDate.substr(6, 2)
                           : transDate;
    // "123456" becomes "12:34:56".
    std::string time = digitsOfLength(transTime, 6)
                           ? transTime.substr(0, 2) + ":" + transTime.substr(2, 2) + ":" + transTime.substr(4, 2)
                           : transTime;
    // The parts are always joined by a space, so an empty date and an empty time give a single
    // space.
    return date + " " + time;
}

void JingDongResultViewController::viewDidLoad() {
    setTitle("收款详情");
    view()->setBackgroundColor(ui::Color::hex("eeeeee"));
    double w = view()->frame().width;
    char amount[64];
    // The leading number of money is taken as fen and divided by 100, so "1234" shows "12.34".
    // When no number leads, 0 gives "0.00".
    std::snprintf(amount, sizeof amount, "%0.2f", platform::text::leadingDecimal(money).value_or(0) / 100.0);

    auto head = std::make_shared<ui::View>(ui::Rect{0, 0, w, 120});
    head->setBackgroundColor(ui::Color::white());
    moneyBiglabel = label({0, 25, w, 40}, "moneyBigLabel", 32, "ff6600", ui::TextAlignment::Center);
    state = label({0, 75, w, 24}, "stateLabel", 15, "333333", ui::TextAlignment::Center);
    head->addSubview(moneyBiglabel);
    head->addSubview(state);
    view()->addSubview(head);

    auto details = std::make_shared<ui::View>(ui::Rect{0, 130, w, 176});
    details->setBackgroundColor(ui::Color::white());
    const char* captions[] = {"收款方式", "收款金额", "订单编号", "收款时间"};
    // Captions sit every 44 points from y 12, matching the value labels at 12, 56, 100 and 144
    // inside the 176-point block.
    for (int i = 0; i < 4; ++i) {
        auto caption = label({15, 12.0 + i * 44, 80, 20}, "", 15, "999999");
        caption->setText(captions[i]);
        details->addSubview(caption);
    }
    typeLab = label({100, 12, w - 115, 20}, "typeLabel", 15, "333333", ui::TextAlignment::Right);
    typeLab->setText("扫码收款");
    moneyLab = label({100, 56, w - 115, 20}, "moneyLabel", 15, "333333", ui::TextAlignment::Right);
    orderIDLab = label({100, 100, w - 115, 20}, "orderLabel", 15, "333333", ui::TextAlignment::Right);
    // This label shrinks its font to fit its width, so a long order number stays whole.
    orderIDLab->setAdjustsFontSizeToFitWidth(true);
    timeLab = label({100, 144, w - 115, 20}, "timeLabel", 15, "333333", ui::TextAlignment::Right);
    for (auto& l : {typeLab, moneyLab, orderIDLab, timeLab}) details->addSubview(l);
    view()->addSubview(details);

    // The button starts at y 330, below the details block, which ends at 306.
    comfirt = std::make_shared<ui::Button>(ui::Rect{15, 330, w - 30, 44}, "完成");
    comfirt->setName("comfirt");
    comfirt->setBackgroundColor(ui::Color::hex("14b9d5"));
    comfirt->setTitleColor(ui::Color::white());
    comfirt->setCornerRadius(5);
    // The button holds the screen weakly, so the screen can be released once it has been popped.
    std::weak_ptr<JingDongResultViewController> weak =
        std::static_pointer_cast<JingDongResultViewController>(shared_from_this());
    comfirt->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control& c) {
        if (auto me = weak.lock()) me->back(c);
    });
    view()->addSubview(comfirt);

    // The same formatted amount goes to both the large header label and the detail row.
    moneyLab->setText(amount);
    moneyBiglabel->setText(amount);
    timeLab->setText(timeText(transDate, transTime));
    orderIDLab->setText(transLogNo);
    state->setText(stateinfo);
}

void JingDongResultViewController::back(ui::Control&) {
    // This goes to the root of the navigation stack, not just back one screen.
    if (auto nav = navigationController()) nav->popToRootViewController(true);
}

}  // namespace app
