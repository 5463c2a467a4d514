// Double clicks as the desktop counts them, and the clicks a panel's way out takes with it. Two
// clicks are one double click when the second is pressed within the desktop's interval of the
// first and within its distance of it. A click that puts a panel away (an alert's button, a
// sheet's choice, anything a click removes from the window, hides or sets on its way out) takes
// the rest of its double click with it: the clicks that follow it within that double click answer
// nothing, whatever lies under them by then, so that a quick hand's second click does not tap
// what the panel covered.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/core/Clock.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/TouchInput.h"

namespace platform::ui {

struct DoubleClickSettings {
    // How long after a click's press the next press still belongs to its double click: SDL's
    // and most desktops' half second, where the desktop does not say.
    Duration interval = std::chrono::milliseconds(500);
    // How far from the first click's press the next press may be, in points: a finger's slop,
    // within which a press and its lift are one tap at one spot.
    double distance = TouchTracker::kSlop;

    // What a desktop offers for the interval and the distance; a value outside is not taken (a
    // settings manager that publishes half a minute would have every click after a panel's way
    // out taken as the rest of its double click).
    static constexpr Duration kShortestInterval = std::chrono::milliseconds(100);
    static constexpr Duration kLongestInterval = std::chrono::milliseconds(2000);
    static constexpr double kFarthest = 32;

    // The settings a desktop publishes (its interval in milliseconds, its distance in pixels, at
    // `scale` pixels a point), each taken when it lies within what a desktop offers, the default
    // otherwise or where it publishes none.
    static DoubleClickSettings published(std::optional<std::int32_t> intervalMs, std::optional<std::int32_t> distancePx,
                                         double scale);
};

// The settings of the desktop the windows are on: the window backend sets the desktop's own, the
// test driver keeps the defaults. Main thread.
const DoubleClickSettings& doubleClickSettings();
void setDoubleClickSettings(const DoubleClickSettings& settings);

// A window's clicks after one that put a panel away. A click within the interval of the one
// before it and within the distance of the first belongs to the same multi-click, as a desktop
// counts a double and a triple click; the run ends at the third click, as desktops end theirs, so
// clicking on never stretches it.
class SpentClicks {
  public:
    // The click pressed at `madeAt` at `p` put a panel away.
    void panelPutAway(Instant madeAt, Point p);
    // A press made at `madeAt` at `p`: true when it belongs to the double or triple click of such
    // a click; it and the lift that follows answer nothing. Any other press ends the run and is
    // taken.
    bool takesOut(Instant madeAt, Point p);
    // Whether a press made at `madeAt` at `p` would be taken out, the run left as it is (a test's
    // wait that tries a tap until it is taken).
    bool wouldTakeOut(Instant madeAt, Point p) const;
    // Until when a press may still be taken out; none when no run is under way.
    std::optional<Instant> until() const;

  private:
    std::optional<Instant> last_;  // the press of the run's last click
    Point first_;                  // where the click that put the panel away was pressed
    int clicks_ = 0;               // the clicks of the run so far, the first included
};

// Places the times a desktop stamps its events with (milliseconds on its own clock, wrapping at
// 32 bits) on the platform clock, so that a click counts from when it was made however late a
// busy window handles it. The two clocks are tied by the event handled soonest after it was made
// (its delay taken as none), and the others placed by how long after or before it the desktop made
// them, never after their own handling. A tie counts for a millisecond less each second it ages,
// more than a desktop's clock drifts from the platform's, up to kMostAging: an event handled at
// once later on ties the clocks anew, and one handled late long after the last tie is placed at
// most that much late, so a quiet spell brings no two clicks closer together than by that, and
// two events made together stay together. An event the desktop stamps earlier than the one before it
// (its clock went back) unties the clocks and is taken as made when it is handled.
class DesktopEventTimes {
  public:
    // When the event the desktop stamped `desktopMs`, handled at `handled`, was made.
    Instant madeAt(std::uint32_t desktopMs, Instant handled);

  private:
    // The most a tie ages: well within a double click's time, more than a clock drifts in the
    // 25 s it takes to reach it.
    static constexpr Duration kMostAging = std::chrono::milliseconds(25);
    struct Tie {
        Duration handledAfter;  // how long after the desktop's time of it the event was handled
        Instant at;             // when it was handled
    };
    std::optional<std::uint32_t> lastMs_;
    Duration desktop_{};  // the desktop's time of the last event, counted on past wraps
    std::optional<Tie> tie_;
};

}  // namespace platform::ui
