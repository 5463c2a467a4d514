// How a person's pointer and keyboard reach the view tree: hit testing, the tap a finger makes
// when it touches down and lifts, one finger's press, moves and release (taps, drags that scroll,
// views that track the finger themselves), the scroll wheel, and typing into the window's first
// responder. The window backend feeds it what the display reports; the test driver taps and
// types through the same hit testing and tap delivery.
#pragma once

#include <memory>
#include <string>

#include "platform/core/Clock.h"
#include "platform/ui/Geometry.h"

namespace platform::ui {

class ScrollView;
class TextInput;
class View;
class Window;

// The deepest view under `p` (window coordinates) that is visible and takes touches; views
// covered by a full-screen presentation are skipped, and so is a view on a timed move that takes
// no touches (a panel still sliding in), with all it holds. A view's move is judged at `madeAt`,
// when the touch was made (a busy window reaches a touch later): a view whose move had not ended
// by then takes none, nor does one whose move began after it (an alert that came up between the
// making of the click and its handling). None outside the window.
std::shared_ptr<View> hitTest(Window& window, Point p, Instant madeAt = now());
// `windowPoint` in the coordinates the subviews of `v` lie in (its bounds moved by its content
// origin), as touches are reported to the view.
Point touchLocation(View& v, Point windowPoint);
// A finger that touches `hit` at `windowPoint` and lifts at once: the control holding it takes
// it (unless disabled), otherwise the gesture recognisers of it and its holders (nearest first,
// each asked through its delegate), then the control, views that track touches, and table and
// collection cells. True when something took the tap.
bool deliverTap(const std::shared_ptr<View>& hit, Point windowPoint);
// deliverTap for a click whose press was made at `madeAt` at `windowPoint`. A click that puts away
// what it landed on takes the rest of its double click with it (SpentClicks), so that the next
// press within the desktop's double-click interval and distance answers nothing: the view it hit,
// or a view holding it, is removed from the window (a panel removing itself, a presented screen
// dismissed) or hidden by the time the click has been delivered, or has started on its way out
// (panelStartsWayOut). A container putting one of its screens in another's place (ScreenChange)
// puts nothing away.
bool deliverClick(const std::shared_ptr<View>& hit, Point windowPoint, Instant madeAt);
// `panel` starts on its way out of the window: it stays a moment (fading, sliding away, showing the
// choice made on it) and is removed or hidden once that is over. Called where that way out starts:
// the click being delivered, if it landed on the panel or on what it holds, takes the rest of its
// double click as deliverClick does for a panel that goes at once, so that its second click
// answers neither the panel on its way nor what lies beneath once it has gone. Nothing for a click
// elsewhere, or when no click is being delivered (a panel put away in code).
void panelStartsWayOut(View& panel);

// A container putting one of its screens in another's place (a navigation's push or pop, a tab
// changed, a new root of the window): the screen that leaves is no panel put away. Scopes nest.
class ScreenChange {
  public:
    ScreenChange();
    ~ScreenChange();
    ScreenChange(const ScreenChange&) = delete;
    ScreenChange& operator=(const ScreenChange&) = delete;
    static bool underWay();
};
// The window is losing `view` and all it holds (View::removeFromSuperview): for the click being
// delivered, if it landed there.
void viewLeavingWindow(Window& window, View& view);

// One finger (or the mouse's primary button) on a window.
class TouchTracker {
  public:
    // How far a finger may wander before a press becomes a drag, in points.
    static constexpr double kSlop = 8;
    // How far one notch of the scroll wheel moves the content, in points.
    static constexpr double kWheelStep = 40;

    explicit TouchTracker(std::weak_ptr<Window> window) : window_(std::move(window)) {}

    // The finger goes down, at `madeAt` (what lies under it is judged as hitTest does): a view
    // that tracks touches itself (the signature pad, the picker's wheels, the banner, a keypad)
    // takes it at once; otherwise it may become a tap or a drag. A press that belongs to the
    // double click of a click that put a panel away is not taken, nor is its lift.
    void press(Point windowPoint, Instant madeAt = now());
    // A press moved past the slop over a scroll view drags its content (pull-to-refresh
    // included); a tracking view follows the finger.
    void move(Point windowPoint);
    // Lifted, at `madeAt`: a press that stayed put is a tap (a text input it lands on starts
    // editing); a drag ends and the content settles.
    void release(Point windowPoint, Instant madeAt = now());
    // The finger is gone without a lift (the window lost it): a tracking view sees the end, a
    // drag settles, a tap does not happen.
    void cancel();
    bool isDown() const { return mode_ != Mode::Up; }
    // The view that took the press to track the finger itself; none when the finger is up, or the
    // press waits to become a tap or a drag.
    std::shared_ptr<View> trackingView() const { return mode_ == Mode::Tracking ? tracked_.lock() : nullptr; }

    // Wheel notches at a point (positive dy: the content moves down, as the wheel turned away
    // from the person): the scroll view under it moves within its content; no refresh.
    void wheel(Point windowPoint, double dx, double dy);

  private:
    enum class Mode { Up, Pending, Tracking, Dragging };
    std::shared_ptr<ScrollView> scrollerFor(const std::shared_ptr<View>& hit) const;
    void dragTo(Point windowPoint);

    std::weak_ptr<Window> window_;
    Mode mode_ = Mode::Up;
    std::weak_ptr<View> hit_;
    std::weak_ptr<View> tracked_;
    std::weak_ptr<ScrollView> scroller_;
    Point start_;
    Point last_;
    Instant pressedAt_{};
};

// Typing into the first responder of a window as its keyboard would. A field that shows a
// keypad of its own (an input view) takes the typing too, as a field does on a device with a
// keyboard attached.
class KeyboardInput {
  public:
    // Committed text, character by character, as keys of the field's keyboard
    // (TextInput::typeKey: a key its keyboard has not is refused with a sign). False when
    // there is no field or it refused a character.
    static bool typeText(Window& window, const std::string& text);
    // The input method's composition in progress (empty: none), shown in the field.
    static void compose(Window& window, const std::string& composition);
    static bool backspace(Window& window);
    // The return key: a new line in a text view; a text field's return key.
    static void returnKey(Window& window);
    // Tab: editing moves to the next text input of the screen (top to bottom, then left to
    // right; around at the end), or the previous one. False when there is none to move to.
    static bool tab(Window& window, bool backwards);
    // The field that typing reaches now, if any.
    static std::shared_ptr<TextInput> target(Window& window);
};

}  // namespace platform::ui
