// Drives the screens as a person would, headless: finds views by outlet name, tag or title,
// taps (through hit testing, so covered or disabled things cannot be tapped), types, reads
// texts, and sees toasts, HUDs, alerts and the navigation stack, all on the platform clock.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/TestLoop.h"
#include "platform/ui/TouchInput.h"
#include "platform/ui/View.h"

namespace platform::ui {
class AlertController;
class AlertView;
class ProgressHUD;
class TextInput;
class ViewController;
class Window;
}  // namespace platform::ui

namespace platform::ui::testing {

class UiDriver {
  public:
    // Works on the key window at each call.
    UiDriver() = default;
    explicit UiDriver(std::shared_ptr<Window> window) : window_(std::move(window)) {}

    std::shared_ptr<Window> window() const;

    // Finding: only views a person can see (not hidden, not covered).
    std::shared_ptr<View> find(const std::string& name) const;
    template <class T>
    std::shared_ptr<T> find(const std::string& name) const {
        return std::dynamic_pointer_cast<T>(find(name));
    }
    std::shared_ptr<View> findByTag(int tag) const;
    // A view showing exactly `text` (button title, label, cell); controls first.
    std::shared_ptr<View> findByTitle(const std::string& text) const;
    std::vector<std::shared_ptr<View>> findAll(const std::function<bool(const View&)>& pred) const;
    bool isShown(const std::string& name) const { return static_cast<bool>(find(name)); }
    // Every visible text on screen, top to bottom (labels, buttons, fields, toasts, HUDs).
    std::vector<std::string> visibleTexts() const;

    // Acting. A tap reaches the view only when hit testing at its centre lands in it. Taps and
    // touches are clicks made now on the clock, judged as the window judges them: one that
    // belongs to the double click of a click that put a panel away (an alert's button, a sheet's
    // choice, a guide fading out) is not taken, and counts in that double click, which ends at its
    // third click (two taps less than half a second apart, within 8 points of each other, make a
    // double click with the default settings). A wait that tries a tap until it is taken
    // (runUntil, runMainUntil) makes one click, when the tap is taken: a try that is not taken
    // leaves the double click as it was.
    bool tap(const std::shared_ptr<View>& view);
    bool tap(const std::string& name) { return tap(find(name)); }
    bool tapTitle(const std::string& title) { return tap(findByTitle(title)); }
    // A tap at a point of the window, on whatever lies there.
    bool tapAt(Point windowPoint);
    // A finger put down at a point (or at a view's centre) and kept there, for views that
    // track touches themselves; false when no view takes it. touchUp lifts it. Down and up are
    // the window's own finger's press and lift: a panel they put away (a drawer's shield) takes
    // the rest of their double click with it, as a tap's does.
    bool touchDown(Point windowPoint);
    bool touchDown(const std::shared_ptr<View>& view);
    // Moves the finger that is down (nothing when none is).
    void touchMove(Point windowPoint);
    void touchUp();
    // One finger stroke across `view` through `points` (in the view's own coordinates, turned
    // with it): down on the first, moved through the rest, lifted on the last. False when the
    // first point does not land on the view or the view does not track the touch.
    bool drawStroke(const std::shared_ptr<View>& view, const std::vector<Point>& points);
    // Focuses the field and types `text` one character at a time.
    bool type(const std::shared_ptr<TextInput>& field, const std::string& text);
    bool type(const std::string& name, const std::string& text);
    // Deletes the field's text key by key (as long as each key shortens it).
    bool clear(const std::string& name);
    // Ends editing in the window (the keyboard goes away).
    void endEditing();
    // The text a view shows (empty when not found).
    std::string text(const std::string& name) const;

    // Feedback.
    std::vector<std::string> toasts() const;                 // every toast asked for, oldest first
    std::vector<std::string> visibleToasts() const;          // on screen now
    std::vector<std::shared_ptr<ProgressHUD>> huds() const;  // shown HUDs in the window
    std::shared_ptr<AlertController> alert() const;          // the presented alert, if any
    std::shared_ptr<AlertView> alertView() const;            // the newest older-style alert, if any
    // Title and message of whichever alert is on top, joined by a line break; empty if none.
    std::string alertText() const;
    // Taps the button titled `title` of the alert on top as a person does: once the alert has
    // come into place (the clock runs on until it has).
    bool tapAlertButton(const std::string& title);
    // Runs the clock until every alert and action sheet on screen has come into place (a picture
    // then shows them as a person reads them).
    void runUntilAlertsInPlace();

    // Navigation.
    std::shared_ptr<ViewController> topViewController() const;
    template <class T>
    std::shared_ptr<T> top() const {
        return std::dynamic_pointer_cast<T>(topViewController());
    }
    // The navigation stack that holds the top controller, bottom first.
    std::vector<std::shared_ptr<ViewController>> navigationStack() const;
    // The window's root followed by each presented controller.
    std::vector<std::shared_ptr<ViewController>> presentedChain() const;

    // Time.
    void runFor(Duration d) const;
    bool runUntil(const std::function<bool()>& done, RunLimits limits = {}) const;

    // Looking.
    [[nodiscard]] bool screenshot(const std::string& path) const;
    // Texts a person could not read as drawn, one line each: a text cut by its box (wider than
    // a one-line label or button, taller than a wrapping label, or clipped by a view that holds
    // it) or two texts drawn over each other. Toasts and HUDs float over the screen and are not
    // counted. Empty when every visible text stands clear.
    std::vector<std::string> layoutProblems() const;
    // Whether a picture of the window taken now shows some of `view`: at one point at least of
    // a grid over where it is drawn, the frontmost view that paints its ground is `view` or a
    // view inside it (views on a timed move are taken where they are drawn now).
    bool isDrawn(const std::shared_ptr<View>& view) const;
    std::string dump() const;

  private:
    std::shared_ptr<View> hitTest(Point p) const;
    bool deliverTap(const std::shared_ptr<View>& hit, Point windowPoint);

    std::shared_ptr<Window> window_;
    std::optional<TouchTracker> finger_;  // down on a view that tracks it (touchDown)
    Point touchPoint_;
};

}  // namespace platform::ui::testing
