/*
 * Keeps titles, title colours, images and background images in maps keyed by control-state bit
 * sets. Each lookup resolves a state through pick. draw uses those lookups to paint the
 * background, an optional icon, then the title.
 */
#include "platform/ui/Button.h"

#include <algorithm>

#include "platform/ui/Canvas.h"

namespace platform::ui {

Button::Button(Rect frame, std::string title) : Control(frame) {
    if (!title.empty()) setTitle(std::move(title));
}

template <class V>
V Button::pick(const std::map<unsigned, V>& m, unsigned state, V fallback) {
    if (auto it = m.find(state); it != m.end()) return it->second;
    // A combined state falls back to its strongest single flag, then to normal.
    for (unsigned flag : {ControlStateDisabled, ControlStateSelected, ControlStateHighlighted}) {
        if (state & flag) {
            if (auto it = m.find(flag); it != m.end()) return it->second;
        }
    }
    if (auto it = m.find(ControlStateNormal); it != m.end()) return it->second;
    return fallback;
}

void Button::setTitle(std::string title, unsigned state) { titles_[state] = std::move(title); }
std::string Button::titleForState(unsigned state) const { return pick<std::string>(titles_, state, {}); }
void Button::setTitleColor(const Color& c, unsigned state) { titleColors_[state] = c; }
Color Button::titleColorForState(unsigned state) const {
    // This colour is used only when no title colour matches: grey when the disabled bit is set,
    // else the tint blue.
    Color fallback = (state & ControlStateDisabled) ? Color::gray(0.6) : Color::rgb(0x00, 0x7a, 0xff);
    return pick<Color>(titleColors_, state, fallback);
}
void Button::setImage(std::shared_ptr<const Image> image, unsigned state) { images_[state] = std::move(image); }
std::shared_ptr<const Image> Button::imageForState(unsigned state) const {
    return pick<std::shared_ptr<const Image>>(images_, state, nullptr);
}
void Button::setBackgroundImage(std::shared_ptr<const Image> image, unsigned state) {
    backgrounds_[state] = std::move(image);
}
std::shared_ptr<const Image> Button::backgroundImageForState(unsigned state) const {
    return pick<std::shared_ptr<const Image>>(backgrounds_, state, nullptr);
}

void Button::draw(Canvas& canvas) const {
    unsigned s = state();
    // A background image is drawn only when it has pixels, stretched over the whole bounds.
    if (auto bg = backgroundImageForState(s); bg && bg->hasPixels()) canvas.image(*bg, bounds());
    std::string title = titleForState(s);
    Rect textRect = bounds();
    if (auto img = imageForState(s)) {
        // The icon side is 70% of the height, capped at 28: a 30-point button gets 21, a 50-point
        // one 28. Alone it is centred; with a title it sits 6 points in, and the text takes the
        // rest after a 4-point gap.
        double side = std::min(bounds().height * 0.7, 28.0);
        double x = title.empty() ? (bounds().width - side) / 2 : 6;
        canvas.image(*img, {x, (bounds().height - side) / 2, side, side});
        if (!title.empty()) textRect = {x + side + 4, 0, bounds().width - x - side - 4, bounds().height};
    }
    if (title.empty()) return;
    Rect r = textRect.inset(2, 0);
    Font f = font_;
    if (shrink_) {
        double w = canvas.measureText(title, f).width;
        // The font is scaled by available over needed width, but never below half its set size. At
        // size 17, a 120-wide title in 100 points becomes about 14.2; a 200-wide one stops at 8.5.
        if (w > r.width && w > 0) f.size = std::max(font_.size / 2, f.size * r.width / w);
    }
    // The title is drawn on one line, so an unshrunk title that does not fit ends in an ellipsis.
    canvas.text(title, r, f, titleColorForState(s), alignment_, 1);
}

}  // namespace platform::ui
