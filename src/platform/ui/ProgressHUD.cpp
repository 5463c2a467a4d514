/*
 * Builds, finds and hides HUD views among the direct subviews of a host view, and draws them. The
 * static helpers create a HUD sized to a view's bounds, or search that view's subviews, then call
 * show or hide on each instance. show and hide switch `shown_` and visibility, and hide may take
 * the HUD out of its superview. hide reports to the delegate only when the HUD was shown. At each
 * draw, panel() works out a centred panel from the mode and the measured texts, and draw() lays
 * the indicator and texts out inside that panel.
 */
#include "platform/ui/ProgressHUD.h"

#include <cmath>

#include "platform/core/RunLoop.h"
#include "platform/core/Timer.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/TextMetrics.h"

namespace platform::ui {

namespace {
const Font kLabelFont = Font::boldSystem(16);
const Font kDetailsFont = Font::boldSystem(12);
// Padding around the panel's contents; the text width left for measuring is four margins narrower
// than the HUD.
constexpr double kMargin = 20;
// Side of the square kept for the spinner or the progress ring.
constexpr double kIndicator = 37;
}  // namespace

ProgressHUD::ProgressHUD(Rect frame) : View(frame) {
    setName("hud");
    setHidden(true);
}

std::shared_ptr<ProgressHUD> ProgressHUD::showHUDAddedTo(const std::shared_ptr<View>& view, bool animated) {
    // With a null view the HUD gets an empty frame and no superview, but it is still shown and
    // returned.
    auto hud = std::make_shared<ProgressHUD>(view ? view->bounds() : Rect{});
    if (view) view->addSubview(hud);
    hud->show(animated);
    return hud;
}

std::vector<std::shared_ptr<ProgressHUD>> ProgressHUD::allHUDsForView(const std::shared_ptr<View>& view) {
    std::vector<std::shared_ptr<ProgressHUD>> out;
    if (!view) return out;
    // Only direct subviews are searched, in subview order; HUDs nested deeper are not found.
    for (auto& v : view->subviews()) {
        if (auto h = std::dynamic_pointer_cast<ProgressHUD>(v)) out.push_back(h);
    }
    return out;
}

std::shared_ptr<ProgressHUD> ProgressHUD::HUDForView(const std::shared_ptr<View>& view) {
    auto all = allHUDsForView(view);
    // The last HUD in subview order, which is the one show() brought to the front most recently.
    return all.empty() ? nullptr : all.back();
}

bool ProgressHUD::hideHUDForView(const std::shared_ptr<View>& view, bool animated) {
    auto hud = HUDForView(view);
    if (!hud) return false;
    // Forced so that the hidden HUD also leaves the view hierarchy.
    hud->setRemoveFromSuperViewOnHide(true);
    hud->hide(animated);
    return true;
}

int ProgressHUD::hideAllHUDsForView(const std::shared_ptr<View>& view, bool animated) {
    auto all = allHUDsForView(view);
    for (auto& h : all) {
        h->setRemoveFromSuperViewOnHide(true);
        h->hide(animated);
    }
    return static_cast<int>(all.size());
}

// The animated flag is ignored: showing is immediate.
void ProgressHUD::show(bool) {
    shown_ = true;
    setHidden(false);
    if (auto s = superview()) s->bringSubviewToFront(*this);
}

void ProgressHUD::hide(bool) {
    // Keeps this HUD alive in case removeFromSuperview drops the last other reference before the
    // delegate is called.
    auto self = shared_from_this();
    // The delegate hears only of a hide that ends a shown period, so a second hide call notifies
    // no one.
    bool was = shown_;
    shown_ = false;
    setHidden(true);
    if (removeOnHide_) removeFromSuperview();
    if (was) {
        if (auto d = delegate_.lock()) d->hudWasHidden(*this);
    }
}

void ProgressHUD::hide(bool animated, Duration delay) {
    // A weak pointer, so a HUD released before the delay passes is not kept alive and is simply
    // not hidden.
    std::weak_ptr<ProgressHUD> weak = std::static_pointer_cast<ProgressHUD>(shared_from_this());
    Timer::scheduled(RunLoop::main(), delay, false, [weak, animated](Timer&) {
        if (auto h = weak.lock()) h->hide(animated);
    });
}

void ProgressHUD::layoutSubviews() {
    if (auto s = superview()) {
        // Tracks the superview's bounds so the HUD always covers it; the comparison skips setting
        // an unchanged frame.
        if (frame() != s->bounds()) setFrame(s->bounds());
    }
}

Rect ProgressHUD::panel() const {
    // For example, bounds 320 wide leave 240 for text.
    double maxText = bounds().width - 4 * kMargin;
    Size label = TextMetrics::measure(labelText_, kLabelFont, maxText);
    Size details = TextMetrics::measure(details_, kDetailsFont, maxText);
    bool indicator = mode_ != HUDMode::Text;
    // For example, an indeterminate HUD with a label 100 wide: max(37, 100) + 40 = 140.
    double w = std::max({indicator ? kIndicator : 0.0, label.width, details.width}) + 2 * kMargin;
    double h = 2 * kMargin + (indicator ? kIndicator : 0.0);
    if (!labelText_.empty()) h += label.height + (indicator ? 8 : 0);
    if (!details_.empty()) h += details.height + 4;
    // With no text, an indicator HUD gives w = 37 + 40 = 77 and h = 77, a square.
    w = std::max(w, h);  // a square panel at least
    // Centred in the HUD's bounds.
    return {(bounds().width - w) / 2, (bounds().height - h) / 2, w, h};
}

void ProgressHUD::draw(Canvas& canvas) const {
    // The dimming covers the whole HUD (its superview's area) under the panel.
    if (dim_) canvas.fillRect(bounds(), Color::black().withAlpha(0.35));
    Rect p = panel();
    canvas.fillRect(p, Color::black().withAlpha(0.8), 10);
    double y = p.y + kMargin;
    if (mode_ != HUDMode::Text) {
        Point c{p.x + p.width / 2, y + kIndicator / 2};
        if (mode_ == HUDMode::Determinate) {
            canvas.arc(c, kIndicator / 2 - 2, 0, 2 * M_PI, Color::white().withAlpha(0.3), 2);
            // The ring starts at the top (−π/2) and sweeps clockwise by the progress fraction:
            // 0.25 ends at angle 0, the right-hand side.
            canvas.arc(c, kIndicator / 2 - 2, -M_PI / 2, -M_PI / 2 + 2 * M_PI * progress_, Color::white(), 2);
        } else {
            // Twelve spokes, fading round the circle, as an activity indicator.
            for (int i = 0; i < 12; ++i) {
                // Spokes are 30° apart, from 8 to 16 points out from the centre.
                double a = i * M_PI / 6;
                Point inner{c.x + std::cos(a) * 8, c.y + std::sin(a) * 8};
                Point outer{c.x + std::cos(a) * 16, c.y + std::sin(a) * 16};
                // Opacity climbs from 0.25 for the first spoke to 1.0 for the twelfth, giving the
                // fade.
                canvas.line(inner, outer, Color::white().withAlpha(0.25 + 0.75 * i / 11.0), 3);
            }
        }
        // Text starts below the indicator's square plus an 8-point gap.
        y += kIndicator + 8;
    }
    // The text box is 10 wider than the panel's inner width and shifted 5 to the left (see below),
    // while the text is measured at the inner width.
    double textW = p.width - 2 * kMargin + 10;
    if (!labelText_.empty()) {
        Size s = TextMetrics::measure(labelText_, kLabelFont, textW - 10);
        canvas.text(labelText_, {p.x + kMargin - 5, y, textW, s.height}, kLabelFont, Color::white(),
                    TextAlignment::Center, 0);
        y += s.height + 4;
    }
    if (!details_.empty()) {
        Size s = TextMetrics::measure(details_, kDetailsFont, textW - 10);
        canvas.text(details_, {p.x + kMargin - 5, y, textW, s.height}, kDetailsFont, Color::white(),
                    TextAlignment::Center, 0);
    }
}

}  // namespace platform::ui
