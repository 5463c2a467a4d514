/*
 * Keeps one shared state: a log of every toast asked for and, per container view, a slot with the
 * toast on screen and a queue of waiting record indexes. show logs the request, then presents it
 * at once or queues it. present adds a ToastView and schedules a one-shot main-loop timer that
 * removes it, stamps the hidden time and calls showNext. showNext presents the next waiting toast,
 * or erases the slot once the queue is empty.
 */
#include "platform/ui/Toast.h"

#include <deque>
#include <map>

#include "platform/core/RunLoop.h"
#include "platform/core/Timer.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/TextMetrics.h"

namespace platform::ui {

namespace {

const Font kToastFont = Font::system(15);
constexpr double kPadX = 12;
constexpr double kPadY = 10;

// Keyed by the container's address; the view is held weakly so queued toasts never keep it alive.
struct Slot {
    std::weak_ptr<View> view;
    std::deque<std::size_t> waiting;  // indexes into records
    std::shared_ptr<ToastView> live;
};

struct State {
    std::vector<ToastRecord> records;
    std::map<const View*, Slot> slots;
    // Timers capture this; reset raises it so timers scheduled before then return.
    unsigned generation = 0;
};

State& state() {
    static State s;
    return s;
}

void showNext(const View* key);

void present(const View* key, std::size_t index) {
    auto& s = state();
    auto& slot = s.slots[key];
    auto view = slot.view.lock();
    auto& rec = s.records[index];
    // With the container gone its queue is dropped, so those records keep `shown` unset.
    if (!view) {
        slot.waiting.clear();
        return;
    }
    auto tv = std::make_shared<ToastView>(rec.text, view->bounds(), rec.position);
    view->addSubview(tv);
    slot.live = tv;
    rec.shown = now();
    unsigned gen = s.generation;
    Timer::scheduled(RunLoop::main(), rec.duration, false, [key, index, gen](Timer&) {
        auto& st = state();
        if (st.generation != gen) return;
        auto it = st.slots.find(key);
        if (it == st.slots.end()) return;
        if (it->second.live) it->second.live->removeFromSuperview();
        it->second.live.reset();
        st.records[index].hidden = now();
        showNext(key);
    });
}

void showNext(const View* key) {
    auto& s = state();
    auto it = s.slots.find(key);
    if (it == s.slots.end()) return;
    // Erasing the slot lets the next show on that view present at once.
    if (it->second.waiting.empty()) {
        s.slots.erase(it);
        return;
    }
    std::size_t next = it->second.waiting.front();
    it->second.waiting.pop_front();
    present(key, next);
}

}  // namespace

ToastView::ToastView(std::string text, const Rect& container, ToastPosition position) : text_(std::move(text)) {
    setName("toast");
    setUserInteractionEnabled(false);
    // Example: in a 400 x 300 container "Hi" at 15 points, not bold, measures 17.4 x 21.75, giving
    // a 45.4 x 41.75 toast at (177.3, 129.125) when centered.
    double maxW = container.width * 0.8;
    Size s = TextMetrics::measure(text_, kToastFont, maxW - 2 * kPadX);
    double w = std::min(maxW, s.width + 2 * kPadX + 4);
    double h = s.height + 2 * kPadY;
    double y = position == ToastPosition::Top      ? 10
               : position == ToastPosition::Bottom ? container.height - h - 10
                                                   : (container.height - h) / 2;
    setFrame({(container.width - w) / 2, y, w, h});
    setBackgroundColor(Color::black().withAlpha(0.8));
    setCornerRadius(10);
}

void ToastView::draw(Canvas& canvas) const {
    canvas.text(text_, bounds().inset(kPadX - 2, kPadY - 2), kToastFont, Color::white(), TextAlignment::Center, 0);
}

void Toast::show(const std::shared_ptr<View>& view, const std::string& text, Duration duration,
                 ToastPosition position) {
    auto& s = state();
    // Logged before the null check, so a toast with no view is in history and never shown.
    s.records.push_back({text, view, duration, position, now(), std::nullopt, std::nullopt});
    std::size_t index = s.records.size() - 1;
    if (!view) return;
    auto& slot = s.slots[view.get()];
    // Only an expired entry is replaced, covering a new view that reuses a dead view's address.
    if (slot.view.expired()) slot.view = view;
    if (slot.live) {
        slot.waiting.push_back(index);
        return;
    }
    present(view.get(), index);
}

std::vector<ToastRecord> Toast::history() { return state().records; }

std::vector<std::string> Toast::visibleTexts() {
    std::vector<std::string> out;
    for (auto& [key, slot] : state().slots) {
        if (slot.live && slot.live->isVisible()) out.push_back(slot.live->displayText());
    }
    return out;
}

void Toast::reset() {
    auto& s = state();
    for (auto& [key, slot] : s.slots) {
        if (slot.live) slot.live->removeFromSuperview();
    }
    s.slots.clear();
    s.records.clear();
    // Bumping the generation turns timers still pending into no-ops.
    ++s.generation;
}

}  // namespace platform::ui
