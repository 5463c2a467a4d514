#include "platform/ui/TouchInput.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "platform/ui/CollectionView.h"
#include "platform/ui/Control.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/TextMetrics.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

namespace platform::ui {

std::shared_ptr<View> hitTest(Window& window, Point p, Instant madeAt) {
    std::function<std::shared_ptr<View>(const std::shared_ptr<View>&, Point)> hit =
        [&](const std::shared_ptr<View>& v, Point local) -> std::shared_ptr<View> {
        if (v->isHidden() || v->alpha() <= 0.01 || !v->isUserInteractionEnabled() || v->ignoresTouches(madeAt))
            return nullptr;
        if (!v->bounds().contains(local)) return nullptr;
        Point o = v->contentOrigin();
        auto& subs = v->subviews();
        for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
            if (v.get() == &window && window.isCovered(**it)) continue;
            if (auto h = hit(*it, (*it)->convertFromSuperview({local.x + o.x, local.y + o.y}))) return h;
        }
        return v;
    };
    auto self = std::static_pointer_cast<Window>(window.shared_from_this());
    return hit(self, p);
}

Point touchLocation(View& v, Point windowPoint) {
    Point p = v.convertPointFromWindow(windowPoint);
    Point o = v.contentOrigin();
    return {p.x + o.x, p.y + o.y};
}

bool deliverTap(const std::shared_ptr<View>& hit, Point p) {
    std::shared_ptr<Control> control;
    for (auto v = hit; v && !control; v = v->superview()) control = std::dynamic_pointer_cast<Control>(v);
    // A button (any control but a text input) takes its own tap; recognisers above it stay quiet.
    if (control && !dynamic_cast<TextInput*>(control.get())) {
        if (!control->isEnabled()) return false;
        control->sendActionsForControlEvents(ControlEvent::TouchDown);
        control->sendActionsForControlEvents(ControlEvent::TouchUpInside);
        return true;
    }
    // Recognisers of the touched view and of every view holding it, nearest first, each asked
    // through its delegate.
    std::vector<std::shared_ptr<GestureRecognizer>> candidates;
    for (auto v = hit; v; v = v->superview()) {
        for (auto& g : v->gestureRecognizers()) candidates.push_back(g);
    }
    bool fired = false;
    bool cancels = false;
    for (auto& g : candidates) {
        if (!g->shouldReceiveTouch(*hit)) continue;
        g->fire();
        fired = true;
        cancels = cancels || g->cancelsTouchesInView();
    }
    if (fired && cancels) return true;
    if (control) {
        if (!control->isEnabled()) return fired;
        control->sendActionsForControlEvents(ControlEvent::TouchDown);
        control->sendActionsForControlEvents(ControlEvent::TouchUpInside);
        return true;
    }
    // Views that track touches themselves, then cells.
    for (auto v = hit; v; v = v->superview()) {
        Point local = touchLocation(*v, p);
        if (v->touchesBegan(local)) {
            v->touchesEnded(local);
            return true;
        }
        if (auto cell = std::dynamic_pointer_cast<TableViewCell>(v)) {
            auto table = std::dynamic_pointer_cast<TableView>(cell->superview());
            auto ip = table ? table->indexPathForCell(*cell) : std::nullopt;
            return (ip && table->selectRowByUser(*ip)) || fired;
        }
        if (auto cell = std::dynamic_pointer_cast<CollectionViewCell>(v)) {
            auto coll = std::dynamic_pointer_cast<CollectionView>(cell->superview());
            auto ip = coll ? coll->indexPathForCell(*cell) : std::nullopt;
            return (ip && coll->selectItemByUser(*ip)) || fired;
        }
    }
    return fired;
}

namespace {

// The click being delivered, and what it puts away.
struct Click {
    std::weak_ptr<Window> window;
    Instant madeAt;
    Point at;
    std::weak_ptr<View> hit;
    // Views holding the hit that left the window meanwhile, other than in a change of screens.
    std::vector<std::weak_ptr<View>> left;
    bool putAway = false;  // a panel holding the hit started on its way out (panelStartsWayOut)
};
std::optional<Click>& clickUnderWay() {
    static std::optional<Click> click;
    return click;
}
int& screenChanges() {
    static int n = 0;
    return n;
}

// Whether the click landed on `view` or on what it holds.
bool landedOn(const Click& click, const View& view) {
    auto hit = click.hit.lock();
    return hit && (hit.get() == &view || hit->isDescendantOf(view));
}

// Whether the click put away what it landed on: a view holding its hit (the hit included) started
// on its way out, is out of the window, having left it outside a change of screens, or is hidden
// or faded out.
bool putsAway(const Click& click) {
    auto window = click.window.lock();
    if (!window) return false;
    if (click.putAway) return true;
    for (const auto& weak : click.left) {
        auto v = weak.lock();
        if (!v || v->window() != window.get()) return true;
    }
    auto hit = click.hit.lock();
    if (!hit || hit->window() != window.get()) return false;
    for (auto v = hit; v && v != window; v = v->superview())
        if (v->isHidden() || v->alpha() <= 0.01) return true;
    return false;
}

// Runs `deliver` as the click made at `madeAt` at `p` on `hit`, then notes the panel it put away.
template <class Deliver>
bool asClick(const std::shared_ptr<View>& hit, Point p, Instant madeAt, Deliver deliver) {
    Window* window = hit ? hit->window() : nullptr;
    if (!window) return deliver();
    auto w = std::static_pointer_cast<Window>(window->shared_from_this());
    std::optional<Click> outer = std::move(clickUnderWay());
    clickUnderWay() = Click{w, madeAt, p, hit, {}, false};
    const bool taken = deliver();
    const bool away = putsAway(*clickUnderWay());
    clickUnderWay() = std::move(outer);
    if (away) w->spentClicks().panelPutAway(madeAt, p);
    return taken;
}

}  // namespace

bool deliverClick(const std::shared_ptr<View>& hit, Point p, Instant madeAt) {
    if (!hit) return false;
    return asClick(hit, p, madeAt, [&] { return deliverTap(hit, p); });
}

void panelStartsWayOut(View& panel) {
    auto& click = clickUnderWay();
    if (click && landedOn(*click, panel)) click->putAway = true;
}

ScreenChange::ScreenChange() { ++screenChanges(); }
ScreenChange::~ScreenChange() { --screenChanges(); }
bool ScreenChange::underWay() { return screenChanges() > 0; }

void viewLeavingWindow(Window& window, View& view) {
    auto& click = clickUnderWay();
    if (!click || ScreenChange::underWay() || click->window.lock().get() != &window) return;
    if (landedOn(*click, view)) click->left.push_back(view.weak_from_this());
}

namespace {

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The nearest control holding `v` (itself included).
std::shared_ptr<Control> controlHolding(const std::shared_ptr<View>& v) {
    for (auto c = v; c; c = c->superview())
        if (auto control = std::dynamic_pointer_cast<Control>(c)) return control;
    return nullptr;
}

}  // namespace

std::shared_ptr<ScrollView> TouchTracker::scrollerFor(const std::shared_ptr<View>& hit) const {
    for (auto v = hit; v; v = v->superview())
        if (auto s = std::dynamic_pointer_cast<ScrollView>(v); s && s->isScrollEnabled()) return s;
    return nullptr;
}

void TouchTracker::press(Point p, Instant madeAt) {
    cancel();
    auto window = window_.lock();
    if (!window || window->spentClicks().takesOut(madeAt, p)) return;
    auto hit = hitTest(*window, p, madeAt);
    if (!hit) return;
    hit_ = hit;
    start_ = last_ = p;
    pressedAt_ = madeAt;
    mode_ = Mode::Pending;
    auto control = controlHolding(hit);
    // Buttons and text inputs wait for the lift; otherwise a view that tracks the finger (a
    // keypad, the signature pad, the picker's wheels, the banner) takes it now.
    if (control) return;
    // A view that tracks the finger may put itself away as it is touched (a keypad's last key).
    asClick(hit, p, madeAt, [&] {
        for (auto v = hit; v; v = v->superview()) {
            if (v->touchesBegan(touchLocation(*v, p))) {
                tracked_ = v;
                mode_ = Mode::Tracking;
                return true;
            }
        }
        return false;
    });
}

void TouchTracker::dragTo(Point p) {
    auto s = scroller_.lock();
    if (!s) return;
    double dx = p.x - last_.x, dy = p.y - last_.y;
    Size content = s->contentSize();
    Rect b = s->bounds();
    bool across = content.width > b.width;
    bool down = !across || content.height > b.height;
    s->dragBy(across ? dx : 0, down ? dy : 0);
    last_ = p;
}

void TouchTracker::move(Point p) {
    switch (mode_) {
        case Mode::Up:
            return;
        case Mode::Tracking:
            if (auto v = tracked_.lock()) v->touchesMoved(touchLocation(*v, p));
            last_ = p;
            return;
        case Mode::Pending: {
            if (distance(p, start_) <= kSlop) return;
            auto s = scrollerFor(hit_.lock());
            if (!s) return;  // a press that wanders over a button stays a press until lifted
            scroller_ = s;
            mode_ = Mode::Dragging;
            s->beginDragging();
            dragTo(p);
            return;
        }
        case Mode::Dragging:
            dragTo(p);
            return;
    }
}

void TouchTracker::release(Point p, Instant madeAt) {
    Mode mode = mode_;
    mode_ = Mode::Up;
    auto hit = hit_.lock();
    hit_.reset();
    if (mode == Mode::Tracking) {
        auto v = tracked_.lock();
        tracked_.reset();
        if (v) {
            asClick(v, start_, pressedAt_, [&] {
                v->touchesEnded(touchLocation(*v, p));
                return true;
            });
        }
        return;
    }
    if (mode == Mode::Dragging) {
        auto s = scroller_.lock();
        scroller_.reset();
        if (s) {
            dragTo(p);
            s->endDragging();
        }
        return;
    }
    if (mode != Mode::Pending || !hit || !hit->isVisible()) return;
    // A lift away from what was pressed is no tap: off the button it slid from, or, elsewhere,
    // past the slop.
    if (auto control = controlHolding(hit)) {
        auto window = window_.lock();
        auto under = window ? hitTest(*window, p, madeAt) : nullptr;
        if (!under || (under != control && !under->isDescendantOf(*control))) return;
    } else if (distance(p, start_) > kSlop) {
        return;
    }
    deliverClick(hit, start_, pressedAt_);
    // A text input that was tapped starts editing (its delegate may refuse).
    if (auto input = std::dynamic_pointer_cast<TextInput>(controlHolding(hit));
        input && input->isEnabled() && input->isVisible() && !input->isFirstResponder())
        input->becomeFirstResponder();
}

void TouchTracker::cancel() {
    Mode mode = mode_;
    mode_ = Mode::Up;
    hit_.reset();
    if (mode == Mode::Tracking) {
        auto v = tracked_.lock();
        tracked_.reset();
        if (v) v->touchesEnded(touchLocation(*v, last_));
    } else if (mode == Mode::Dragging) {
        auto s = scroller_.lock();
        scroller_.reset();
        if (s) s->endDragging();
    }
}

void TouchTracker::wheel(Point p, double dx, double dy) {
    auto window = window_.lock();
    auto hit = window ? hitTest(*window, p) : nullptr;
    auto s = scrollerFor(hit);
    if (!s) return;
    // Within the content only: the wheel never pulls past an edge (no refresh).
    Size content = s->contentSize();
    EdgeInsets in = s->contentInset();
    Rect f = s->frame();
    double maxX = std::max(0.0, content.width + in.left + in.right - f.width) - in.left;
    double maxY = std::max(0.0, content.height + in.top + in.bottom - f.height) - in.top;
    Point now = s->contentOffset();
    Point to{std::clamp(now.x - dx * kWheelStep, -in.left, std::max(-in.left, maxX)),
             std::clamp(now.y - dy * kWheelStep, -in.top, std::max(-in.top, maxY))};
    if (to != now) s->setContentOffset(to);
}

std::shared_ptr<TextInput> KeyboardInput::target(Window& window) {
    auto field = window.firstResponder();
    if (!field || !field->isEditable()) return nullptr;
    return field;
}

bool KeyboardInput::typeText(Window& window, const std::string& text) {
    auto field = target(window);
    if (!field) return false;
    field->setMarkedText({});
    bool all = true;
    for (char32_t c : codePoints(text)) {
        all = field->typeKey(c) && all;
        // The field may have ended editing (a delegate that moves on after the last digit).
        if (field != target(window)) return false;
    }
    return all;
}

void KeyboardInput::compose(Window& window, const std::string& composition) {
    if (auto field = target(window)) field->setMarkedText(composition);
}

bool KeyboardInput::backspace(Window& window) {
    auto field = target(window);
    if (!field) return false;
    if (!field->markedText().empty()) return false;  // the input method edits its composition
    return field->backspaceKey();
}

void KeyboardInput::returnKey(Window& window) {
    auto field = target(window);
    if (!field || !field->markedText().empty()) return;
    if (auto f = std::dynamic_pointer_cast<TextField>(field)) {
        f->returnKey();
    } else if (std::dynamic_pointer_cast<TextView>(field)) {
        field->insertText("\n");
    }
}

bool KeyboardInput::tab(Window& window, bool backwards) {
    auto current = window.firstResponder();
    std::vector<std::shared_ptr<TextInput>> inputs;
    forEachView(std::static_pointer_cast<View>(window.shared_from_this()), [&](const std::shared_ptr<View>& v) {
        auto input = std::dynamic_pointer_cast<TextInput>(v);
        if (!input || !input->isVisible() || !input->isEnabled() || !input->isUserInteractionEnabled()) return;
        // Only what a person can see: not under a full-screen presentation.
        for (auto s = v; s; s = s->superview())
            if (s->superview().get() == &window && window.isCovered(*s)) return;
        inputs.push_back(input);
    });
    if (inputs.empty()) return false;
    std::stable_sort(inputs.begin(), inputs.end(), [](const auto& a, const auto& b) {
        Rect fa = a->frameInWindow(), fb = b->frameInWindow();
        if (std::abs(fa.y - fb.y) > 1) return fa.y < fb.y;
        return fa.x < fb.x;
    });
    auto at = std::find(inputs.begin(), inputs.end(), current);
    std::size_t n = inputs.size();
    std::size_t from = at == inputs.end() ? (backwards ? 0 : n - 1) : std::size_t(at - inputs.begin());
    for (std::size_t step = 1; step <= n; ++step) {
        auto& next = inputs[(backwards ? from + n - step : from + step) % n];
        if (next == current) return false;
        if (next->becomeFirstResponder()) return true;
    }
    return false;
}

}  // namespace platform::ui
