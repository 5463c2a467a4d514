/*
 * Lays out the alert overlay in absolute frames and animates its arrival. buildAlertOverlay stacks
 * the title, the message and the fields down a running y, then orders and places the buttons, and
 * last sizes and places the card. An action sheet's cancel buttons get cards of their own near the
 * bottom. beginAlertAppearance later moves each card of that overlay in from a starting frame.
 */
#include "platform/ui/AlertLayout.h"

#include <algorithm>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextMetrics.h"

namespace platform::ui {

std::shared_ptr<View> buildAlertOverlay(const Rect& screen, const std::string& title, const std::string& message,
                                        const std::vector<std::shared_ptr<View>>& fields,
                                        const std::vector<AlertButtonSpec>& buttons, bool sheet,
                                        std::function<void(std::size_t)> onTap) {
    auto overlay = std::make_shared<View>(screen);
    overlay->setBackgroundColor(Color::black().withAlpha(0.4));
    overlay->setName("alertOverlay");

    // A sheet spans the screen less 8 on each side; an alert is 270 wide.
    const double cardW = sheet ? screen.width - 16 : 270;
    const double pad = 16;
    const Font titleFont = Font::boldSystem(17);
    const Font messageFont = Font::system(14);
    const double buttonH = 44;
    auto card = std::make_shared<View>();
    card->setName("alertCard");
    card->setBackgroundColor(Color::gray(0.97));
    card->setCornerRadius(12);
    card->setClipsToBounds(true);

    double y = pad;
    auto addText = [&](const std::string& text, const char* name, const Font& font) {
        if (text.empty()) return;
        Size s = TextMetrics::measure(text, font, cardW - 2 * pad);
        auto l = std::make_shared<Label>(Rect{pad, y, cardW - 2 * pad, s.height}, text);
        l->setName(name);
        l->setFont(font);
        l->setTextAlignment(TextAlignment::Center);
        l->setNumberOfLines(0);
        card->addSubview(l);
        y += s.height + 6;
    };
    addText(title, "alertTitle", titleFont);
    addText(message, "alertMessage", messageFont);
    for (auto& f : fields) {
        f->setFrame({pad, y + 4, cardW - 2 * pad, 30});
        f->setBackgroundColor(Color::white());
        f->setBorder(0.5, Color::gray(0.7));
        card->addSubview(f);
        y += 38;
    }
    // A label already left a gap of 6, so this makes the space below it equal pad: a title 22 high
    // ends at y 44, and the buttons start at 54.
    y += pad - 6;

    // Two buttons of an alert sit side by side; otherwise they stack.
    bool sideBySide = !sheet && buttons.size() == 2;
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        // An action sheet's cancel buttons leave the main card; they get cards of their own below
        // it.
        if (!(sheet && buttons[i].cancel)) order.push_back(i);
    }
    if (sideBySide) {
        // The cancel button goes on the left.
        if (buttons[1].cancel && !buttons[0].cancel) std::swap(order[0], order[1]);
    } else if (!sheet) {
        // Stacked alert buttons put every cancel button last, in the order given: Cancel, OK,
        // Delete are shown as OK, Delete, Cancel. Every index is in order here, so find always
        // succeeds.
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            if (buttons[i].cancel) {
                order.erase(std::find(order.begin(), order.end(), i));
                order.push_back(i);
            }
        }
    }
    auto makeButton = [&](std::size_t i, Rect f) {
        auto b = std::make_shared<Button>(f, buttons[i].title);
        b->setName("alertButton");
        // The tag and the tap index are the button's position in `buttons`, not its place on
        // screen, so onTap answers in the caller's numbering.
        b->setTag(static_cast<int>(i));
        b->setTitleFont(buttons[i].cancel ? Font::boldSystem(17) : Font::system(17));
        b->setTitleColor(buttons[i].destructive ? Color::rgb(0xff, 0x3b, 0x30) : Color::rgb(0x00, 0x7a, 0xff));
        b->setBorder(0.5, Color::gray(0.8));
        auto tap = onTap;
        b->addAction(ControlEvent::TouchUpInside, [tap, i](Control&) {
            if (tap) tap(i);
        });
        return b;
    };
    if (sideBySide) {
        for (std::size_t k = 0; k < 2; ++k) {
            card->addSubview(makeButton(order[k], {cardW / 2 * static_cast<double>(k), y, cardW / 2, buttonH}));
        }
        y += buttonH;
    } else {
        for (auto i : order) {
            card->addSubview(makeButton(i, {0, y, cardW, buttonH}));
            y += buttonH;
        }
    }
    double cardH = y;
    if (sheet) {
        // Cancel cards stack upward from 8 above the screen's bottom with gaps of 8, and the main
        // card sits above them. On a screen 800 high, one cancel card spans 748 to 792 and the
        // main card ends at 740.
        double bottom = screen.height - 8;
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            if (!buttons[i].cancel) continue;
            auto cancelCard = std::make_shared<View>(Rect{8, bottom - buttonH, cardW, buttonH});
            cancelCard->setBackgroundColor(Color::white());
            cancelCard->setCornerRadius(12);
            cancelCard->setClipsToBounds(true);
            cancelCard->addSubview(makeButton(i, {0, 0, cardW, buttonH}));
            overlay->addSubview(cancelCard);
            bottom -= buttonH + 8;
        }
        card->setFrame({8, bottom - cardH, cardW, cardH});
    } else {
        card->setFrame({(screen.width - cardW) / 2, (screen.height - cardH) / 2, cardW, cardH});
    }
    overlay->addSubview(card);
    return overlay;
}

void beginAlertAppearance(View& overlay, bool sheet) {
    const auto& cards = overlay.subviews();
    // A sheet's cards rise by the height between the screen's bottom and the top of the highest.
    double top = overlay.bounds().height;
    // The rise is the distance from the topmost card to the screen's bottom. Every card moves by
    // it, so their spacing holds while all of them start below the screen.
    for (const auto& card : cards) top = std::min(top, card->frame().y);
    const double rise = overlay.bounds().height - top;
    for (const auto& card : cards) {
        Rect from = card->frame();
        if (sheet) {
            from.y += rise;
        } else {
            // A card 270 by 150 starts at 324 by 180, shifted 27 left and 15 up so its centre
            // stays put.
            const double w = from.width * kAlertAppearanceGrowth, h = from.height * kAlertAppearanceGrowth;
            from = {from.x - (w - from.width) / 2, from.y - (h - from.height) / 2, w, h};
        }
        card->animateFrameFrom(from, kAlertAppearance);
    }
}

}  // namespace platform::ui
