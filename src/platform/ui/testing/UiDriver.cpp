#include "platform/ui/testing/UiDriver.h"

#include <algorithm>
#include <optional>
#include <sstream>

#include "platform/ui/AlertController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Control.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/TextMetrics.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toast.h"
#include "platform/ui/TouchInput.h"
#include "platform/ui/Window.h"

namespace platform::ui::testing {

namespace {

// Visible views in drawing order (covered and hidden subtrees skipped).
void collect(const std::shared_ptr<View>& v, const Window* window, std::vector<std::shared_ptr<View>>& out) {
    if (v->isHidden() || v->alpha() <= 0.01) return;
    out.push_back(v);
    for (auto& c : v->subviews()) {
        if (window && v.get() == window && window->isCovered(*c)) continue;
        collect(c, window, out);
    }
}

}  // namespace

std::shared_ptr<Window> UiDriver::window() const { return window_ ? window_ : Application::shared().keyWindow(); }

std::vector<std::shared_ptr<View>> UiDriver::findAll(const std::function<bool(const View&)>& pred) const {
    std::vector<std::shared_ptr<View>> all, out;
    auto w = window();
    if (!w) return out;
    w->layoutIfNeeded();
    collect(w, w.get(), all);
    for (auto& v : all) {
        if (!pred || pred(*v)) out.push_back(v);
    }
    return out;
}

std::shared_ptr<View> UiDriver::find(const std::string& name) const {
    // The topmost match: a screen pushed or presented later wins over what lies beneath.
    auto all = findAll([&](const View& v) { return v.name() == name; });
    return all.empty() ? nullptr : all.back();
}

std::shared_ptr<View> UiDriver::findByTag(int tag) const {
    auto all = findAll([&](const View& v) { return v.tag() == tag; });
    return all.empty() ? nullptr : all.back();
}

std::shared_ptr<View> UiDriver::findByTitle(const std::string& text) const {
    auto all = findAll([&](const View& v) { return v.displayText() == text; });
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (dynamic_cast<Control*>(it->get())) return *it;
    }
    return all.empty() ? nullptr : all.back();
}

std::vector<std::string> UiDriver::visibleTexts() const {
    std::vector<std::string> out;
    for (auto& v : findAll({})) {
        if (dynamic_cast<TableViewCell*>(v.get()) || dynamic_cast<CollectionViewCell*>(v.get())) continue;
        auto t = v->displayText();
        if (!t.empty()) out.push_back(t);
    }
    return out;
}

std::shared_ptr<View> UiDriver::hitTest(Point p) const {
    auto w = window();
    return w ? platform::ui::hitTest(*w, p) : nullptr;
}

namespace {

// Whether a press made now at `p` is tried rather than made: a wait that tries a tap again and
// again until it is taken stands for one click, made when it is taken, so a try the double click
// of a click that put a panel away would take out is no click, and leaves that double click as it
// was.
bool onlyTried(Window& w, Point p) { return isTryingCondition() && w.spentClicks().wouldTakeOut(now(), p); }

// Whether a click made now at `p` is taken, judged as the window judges a press: not when it
// belongs to the double click of a click that put a panel away, and then it counts in that double
// click (the third click ends it); one taken ends it.
bool takenAsAClick(Window& w, Point p) { return !onlyTried(w, p) && !w.spentClicks().takesOut(now(), p); }

}  // namespace

bool UiDriver::tap(const std::shared_ptr<View>& view) {
    if (!view || !view->isVisible()) return false;
    Rect r = view->frameInWindow();
    auto hit = hitTest(r.center());
    // The touch lands on the view, on something inside it, or on what holds it (a label
    // inside a cell); anything else on top takes the touch instead.
    if (!hit || (hit != view && !hit->isDescendantOf(*view) && !view->isDescendantOf(*hit))) return false;
    return deliverTap(hit, r.center());
}

bool UiDriver::deliverTap(const std::shared_ptr<View>& hit, Point p) {
    // A whole click, pressed and lifted now.
    if (auto w = window(); w && !takenAsAClick(*w, p)) return false;
    return deliverClick(hit, p, now());
}

namespace {

// The frontmost view under `p` (in the coordinates of `v`'s bounds) that paints its ground, as
// the renderer draws the tree at `t`.
std::shared_ptr<View> paintedAt(const std::shared_ptr<View>& v, Point p, Instant t) {
    if (v->isHidden() || v->alpha() <= 0.01) return nullptr;
    const bool inside = v->bounds().contains(p);
    if (v->clipsToBounds() && !inside) return nullptr;
    const Point o = v->contentOrigin();
    const auto* window = dynamic_cast<const Window*>(v.get());
    auto& subs = v->subviews();
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        if (window && window->isCovered(**it)) continue;
        // A view on its way to another size is drawn scaled to the size it has reached.
        const Rect f = (*it)->presentationFrame(t), to = (*it)->frame();
        const bool scaled = f.width != to.width || f.height != to.height;
        if (scaled && (f.width <= 0 || f.height <= 0 || to.width <= 0 || to.height <= 0)) continue;
        const Point local{(p.x + o.x - f.x) * (scaled ? to.width / f.width : 1),
                          (p.y + o.y - f.y) * (scaled ? to.height / f.height : 1)};
        if (auto hit = paintedAt(*it, local, t)) return hit;
    }
    return inside && !v->backgroundColor().isClear() ? v : nullptr;
}

}  // namespace

bool UiDriver::isDrawn(const std::shared_ptr<View>& view) const {
    auto w = window();
    if (!view || !w || !view->isDescendantOf(*w)) return false;
    const Instant t = now();
    // Where the view is drawn, in the window's coordinates.
    Rect r = view->bounds();
    for (auto v = view; v && v != w; v = v->superview()) {
        Rect f = v->presentationFrame(t);
        r.x += f.x;
        r.y += f.y;
        if (auto up = v->superview()) {
            r.x -= up->contentOrigin().x;
            r.y -= up->contentOrigin().y;
        }
    }
    for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 3; ++j) {
            Point p{r.x + r.width * i / 4, r.y + r.height * j / 4};
            if (!w->bounds().contains(p)) continue;
            auto hit = paintedAt(w, p, t);
            if (hit && (hit == view || hit->isDescendantOf(*view))) return true;
        }
    }
    return false;
}

bool UiDriver::tapAt(Point p) {
    auto hit = hitTest(p);
    return hit && deliverTap(hit, p);
}

bool UiDriver::touchDown(Point p) {
    touchUp();
    auto w = window();
    if (!w || onlyTried(*w, p)) return false;
    // The window's own finger: the press is judged, and what it puts away is noted, as there.
    finger_.emplace(w);
    finger_->press(p, now());
    if (!finger_->trackingView()) {
        finger_->cancel();
        finger_.reset();
        return false;
    }
    touchPoint_ = p;
    return true;
}

bool UiDriver::touchDown(const std::shared_ptr<View>& view) {
    return view && view->isVisible() && touchDown(view->frameInWindow().center());
}

void UiDriver::touchMove(Point windowPoint) {
    if (!finger_) return;
    touchPoint_ = windowPoint;
    finger_->move(windowPoint);
}

void UiDriver::touchUp() {
    if (!finger_) return;
    auto finger = std::move(*finger_);
    finger_.reset();
    finger.release(touchPoint_, now());
}

bool UiDriver::drawStroke(const std::shared_ptr<View>& view, const std::vector<Point>& points) {
    if (!view || !view->isVisible() || points.empty()) return false;
    if (!touchDown(view->convertPointToWindow(points.front()))) return false;
    if (!finger_ || finger_->trackingView() != view) {
        touchUp();
        return false;
    }
    for (std::size_t i = 1; i < points.size(); ++i) touchMove(view->convertPointToWindow(points[i]));
    touchUp();
    return true;
}

bool UiDriver::type(const std::shared_ptr<TextInput>& field, const std::string& text) {
    if (!field || !field->isVisible()) return false;
    if (!field->isFirstResponder() && !field->becomeFirstResponder()) return false;
    bool all = true;
    for (char32_t cp : codePoints(text)) all = field->insertText(toUtf8(cp)) && all;
    return all;
}

bool UiDriver::type(const std::string& name, const std::string& text) { return type(find<TextInput>(name), text); }

bool UiDriver::clear(const std::string& name) {
    auto field = find<TextInput>(name);
    if (!field) return false;
    if (!field->isFirstResponder() && !field->becomeFirstResponder()) return false;
    // Key by key while each press shortens the text: a field may refuse the key and set the
    // shortened text itself (a card number regrouped in fours).
    while (!field->text().empty()) {
        std::string before = field->text();
        if (!field->deleteBackward() && field->text().size() >= before.size()) return false;
    }
    return true;
}

void UiDriver::endEditing() {
    if (auto w = window()) w->endEditing(true);
}

std::string UiDriver::text(const std::string& name) const {
    auto v = find(name);
    return v ? v->displayText() : std::string();
}

std::vector<std::string> UiDriver::toasts() const {
    std::vector<std::string> out;
    for (auto& r : Toast::history()) out.push_back(r.text);
    return out;
}

std::vector<std::string> UiDriver::visibleToasts() const { return Toast::visibleTexts(); }

std::vector<std::shared_ptr<ProgressHUD>> UiDriver::huds() const {
    std::vector<std::shared_ptr<ProgressHUD>> out;
    for (auto& v : findAll([](const View& v) { return dynamic_cast<const ProgressHUD*>(&v) != nullptr; })) {
        out.push_back(std::static_pointer_cast<ProgressHUD>(v));
    }
    return out;
}

std::shared_ptr<AlertController> UiDriver::alert() const {
    auto chain = presentedChain();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (auto a = std::dynamic_pointer_cast<AlertController>(*it)) return a;
    }
    return nullptr;
}

std::shared_ptr<AlertView> UiDriver::alertView() const {
    auto all = AlertView::visibleAlertViews();
    return all.empty() ? nullptr : all.back();
}

std::string UiDriver::alertText() const {
    // The one drawn last is on top.
    auto w = window();
    if (!w) return {};
    auto& subs = w->subviews();
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        if (auto av = std::dynamic_pointer_cast<AlertView>(*it); av && av->isShowing()) {
            return av->title() + "\n" + av->message();
        }
        if (auto vc = (*it)->viewController()) {
            if (auto a = std::dynamic_pointer_cast<AlertController>(vc)) return a->title() + "\n" + a->message();
        }
    }
    return {};
}

bool UiDriver::tapAlertButton(const std::string& title) {
    auto buttons = findAll([&](const View& v) { return v.name() == "alertButton" && v.displayText() == title; });
    if (buttons.empty()) return false;
    // A person answers an alert once it has come into place and can be read: the tap waits
    // until the button and what holds it are at rest.
    auto button = buttons.back();
    std::optional<Instant> rest;
    for (auto v = button; v; v = v->superview()) {
        if (auto end = v->moveEnd(now()); end && (!rest || *end > *rest)) rest = end;
    }
    if (rest) runFor(*rest - now());
    return tap(button);
}

void UiDriver::runUntilAlertsInPlace() {
    auto w = window();
    if (!w) return;
    std::optional<Instant> rest;
    forEachView(w, [&](const std::shared_ptr<View>& v) {
        if (v->name() != "alertOverlay") return;
        for (const auto& card : v->subviews())
            if (auto end = card->moveEnd(now()); end && (!rest || *end > *rest)) rest = end;
    });
    if (rest) runFor(*rest - now());
}

std::shared_ptr<ViewController> UiDriver::topViewController() const {
    auto w = window();
    return w ? w->topViewController() : nullptr;
}

std::vector<std::shared_ptr<ViewController>> UiDriver::navigationStack() const {
    auto top = topViewController();
    if (!top) return {};
    auto nav = std::dynamic_pointer_cast<NavigationController>(top);
    if (!nav) nav = top->navigationController();
    return nav ? nav->viewControllers() : std::vector<std::shared_ptr<ViewController>>{};
}

std::vector<std::shared_ptr<ViewController>> UiDriver::presentedChain() const {
    std::vector<std::shared_ptr<ViewController>> out;
    auto w = window();
    if (!w || !w->rootViewController()) return out;
    for (auto vc = w->rootViewController(); vc; vc = vc->presentedViewController()) out.push_back(vc);
    return out;
}

void UiDriver::runFor(Duration d) const { runMainFor(d); }

bool UiDriver::runUntil(const std::function<bool()>& done, RunLimits limits) const {
    return runMainUntil(done, limits);
}

bool UiDriver::screenshot(const std::string& path) const {
    auto w = window();
    return w && Renderer::writePNG(*w, path);
}

namespace {

struct ShownText {
    std::shared_ptr<View> view;
    std::string text;
    Rect rect;  // where the glyphs are, in window coordinates
};

std::string describe(const ShownText& t) {
    std::ostringstream out;
    out << t.view->kind();
    if (!t.view->name().empty()) out << " '" << t.view->name() << "'";
    out << " \"" << t.text << "\"";
    return out.str();
}

// The rectangle of a text of `size` placed in `box` as the view aligns it.
Rect placed(Size size, const Rect& box, TextAlignment alignment, bool centreVertically = true) {
    double w = std::min(size.width, box.width), h = std::min(size.height, box.height);
    double x = alignment == TextAlignment::Left    ? box.x
               : alignment == TextAlignment::Right ? box.maxX() - w
                                                   : box.x + (box.width - w) / 2;
    double y = centreVertically ? box.y + (box.height - h) / 2 : box.y;
    return {x, y, w, h};
}

bool floats(const View& v) {
    for (const View* p = &v; p; p = p->superview().get()) {
        if (dynamic_cast<const ToastView*>(p) || dynamic_cast<const ProgressHUD*>(p)) return true;
    }
    return false;
}

}  // namespace

std::vector<std::string> UiDriver::layoutProblems() const {
    std::vector<std::string> problems;
    std::vector<ShownText> texts;
    auto all = findAll({});  // in drawing order
    for (auto& v : all) {
        if (floats(*v)) continue;
        // Sizes are checked in the view's own bounds (it may be turned); where the glyphs land
        // is then carried into the window.
        Rect f = v->bounds();
        ShownText t{v, {}, {}};
        if (auto* label = dynamic_cast<Label*>(v.get())) {
            t.text = label->text();
            if (t.text.empty()) continue;
            Font font = label->font();
            bool oneLine = label->numberOfLines() == 1;
            Size need = Renderer::measureText(t.text, font, oneLine ? 0 : f.width);
            if (oneLine && label->adjustsFontSizeToFitWidth() && need.width > f.width && need.width > 0) {
                double size = std::max(8.0, font.size * f.width / need.width);
                need.width *= size / font.size;
            }
            int lines = label->numberOfLines();
            double lineH = TextMetrics::lineHeight(font);
            bool cut = oneLine ? need.width > f.width + 0.5
                               : need.height > f.height + 0.5 || (lines > 1 && need.height > lineH * lines + 0.5);
            if (cut) {
                std::ostringstream out;
                out << "cut: " << describe(t) << " needs " << need.width << "x" << need.height << " in " << f.width
                    << "x" << f.height;
                problems.push_back(out.str());
            }
            t.rect = v->convertRectToWindow(placed(need, f, label->textAlignment()));
        } else if (auto* button = dynamic_cast<Button*>(v.get())) {
            t.text = button->currentTitle();
            if (t.text.empty()) continue;
            Rect box = Rect{f.x, f.y, f.width, f.height}.inset(2, 0);
            if (button->imageForState(button->state())) {
                double side = std::min(f.height * 0.7, 28.0);
                box = {f.x + side + 10, f.y, std::max(0.0, f.width - side - 12), f.height};
            }
            Size need = Renderer::measureText(t.text, button->titleFont());
            if (button->adjustsTitleToFitWidth() && need.width > box.width)
                need.width = std::max(need.width / 2, box.width);
            if (need.width > box.width + 0.5) {
                std::ostringstream out;
                out << "cut: " << describe(t) << " needs " << need.width << " in " << box.width;
                problems.push_back(out.str());
            }
            t.rect = v->convertRectToWindow(placed(need, box, button->contentAlignment()));
        } else if (auto* input = dynamic_cast<TextInput*>(v.get())) {
            t.text = input->text().empty() ? input->placeholder() : input->text();
            if (t.text.empty()) continue;
            bool multi = dynamic_cast<TextView*>(v.get()) != nullptr;
            Rect box =
                multi ? Rect{f.x, f.y, f.width, f.height}.inset(5, 6) : Rect{f.x, f.y, f.width, f.height}.inset(6, 0);
            Size need = Renderer::measureText(t.text, input->font(), multi ? box.width : 0);
            t.rect = v->convertRectToWindow(placed(need, box, input->textAlignment(), !multi));
        } else {
            continue;
        }
        // Clipped by a view that holds it; inside a scroll view only up to it (scrolled content may
        // lie outside, the person scrolls to it).
        for (auto p = v->superview(); p; p = p->superview()) {
            if (dynamic_cast<ScrollView*>(p.get())) break;
            if (!p->clipsToBounds()) continue;
            Rect clip = p->frameInWindow();
            bool inside = t.rect.x >= clip.x - 0.5 && t.rect.y >= clip.y - 0.5 && t.rect.maxX() <= clip.maxX() + 0.5 &&
                          t.rect.maxY() <= clip.maxY() + 0.5;
            if (!inside && t.rect.intersects(clip))
                problems.push_back("cut: " + describe(t) + " clipped by its holder");
        }
        texts.push_back(std::move(t));
    }
    auto layerOf = [&](const View& v) {
        const View* top = &v;
        while (top->superview() && !dynamic_cast<const Window*>(top->superview().get())) top = top->superview().get();
        return top;
    };
    // A text shows in `region` unless an opaque view drawn after it (not one holding it, not one
    // inside it) covers the region.
    auto shows = [&](const ShownText& t, const Rect& region) {
        auto at = std::find(all.begin(), all.end(), t.view);
        for (auto it = at == all.end() ? all.end() : at + 1; it != all.end(); ++it) {
            auto& o = *it;
            if ((*o).isDescendantOf(*t.view) || t.view->isDescendantOf(*o)) continue;
            if (o->backgroundColor().a < 0.999 || o->alpha() < 0.999 || floats(*o)) continue;
            Rect r = o->frameInWindow();
            if (r.x <= region.x && r.y <= region.y && r.maxX() >= region.maxX() && r.maxY() >= region.maxY())
                return false;
        }
        return true;
    };
    for (std::size_t i = 0; i < texts.size(); ++i) {
        for (std::size_t j = i + 1; j < texts.size(); ++j) {
            auto& a = texts[i];
            auto& b = texts[j];
            if (layerOf(*a.view) != layerOf(*b.view)) continue;
            if (a.view->isDescendantOf(*b.view) || b.view->isDescendantOf(*a.view)) continue;
            Rect ra = a.rect.inset(0.5, 0.5), rb = b.rect.inset(0.5, 0.5);
            if (!ra.intersects(rb)) continue;
            Rect overlap{std::max(ra.x, rb.x), std::max(ra.y, rb.y), 0, 0};
            overlap.width = std::min(ra.maxX(), rb.maxX()) - overlap.x;
            overlap.height = std::min(ra.maxY(), rb.maxY()) - overlap.y;
            if (!shows(a, overlap) || !shows(b, overlap)) continue;
            problems.push_back("overlap: " + describe(a) + " and " + describe(b));
        }
    }
    return problems;
}

std::string UiDriver::dump() const {
    std::ostringstream out;
    std::function<void(const std::shared_ptr<View>&, int)> walk = [&](const std::shared_ptr<View>& v, int depth) {
        const Rect& f = v->frame();
        out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << v->kind();
        if (!v->name().empty()) out << " '" << v->name() << "'";
        if (v->tag()) out << " tag=" << v->tag();
        out << " (" << f.x << "," << f.y << " " << f.width << "x" << f.height << ")";
        if (v->isHidden()) out << " hidden";
        if (auto vc = v->viewController()) out << " <" << vc->className() << ">";
        auto t = v->displayText();
        if (!t.empty()) out << " \"" << t << "\"";
        out << "\n";
        for (auto& c : v->subviews()) walk(c, depth + 1);
    };
    if (auto w = window()) {
        w->layoutIfNeeded();
        walk(w, 0);
    }
    return out.str();
}

}  // namespace platform::ui::testing
