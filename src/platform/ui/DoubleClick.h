// Double clicks as the desktop counts them, and the clicks a panel's way out takes with it. Two
// clicks are one double click when the second is pressed within the desktop's interval of the
// first and within its distance of it. A click that puts a panel away (an alert's button, a
// sheet's choice) takes the rest of its double click with it: the clicks that follow it within
// that double click answer nothing, whatever lies under them by then, so that a quick hand's
// second click does not tap what the panel covered.
#pragma once

#include <optional>

#include "platform/core/Clock.h"
#include "platform/ui/Geometry.h"

namespace platform::ui {

struct DoubleClickSettings {
    // How long after a click's press the next press still belongs to its double click: SDL's
    // and most desktops' half second, where the desktop does not say.
    Duration interval = std::chrono::milliseconds(500);
    // How far from the first click's press the next press may be, in points: a finger's slop
    // (TouchTracker::kSlop), within which a press and its lift are one tap at one spot.
    double distance = 8;
};

// The settings of the desktop the windows are on: the window backend sets the desktop's own, the
// test driver keeps the defaults. Main thread.
const DoubleClickSettings& doubleClickSettings();
void setDoubleClickSettings(const DoubleClickSettings& settings);

// A window's clicks after one that put a panel away. A third click within the interval of the
// second is still part of the same multi-click, as a desktop counts a triple click, and so on
// while the clicks keep coming that quickly near the first.
class SpentClicks {
  public:
    // The click pressed at `madeAt` at `p` put a panel away.
    void panelPutAway(Instant madeAt, Point p);
    // A press made at `madeAt` at `p`: true when it belongs to the double click of such a click
    // (within the interval of the click before it and within the distance of the first); it and
    // the lift that follows answer nothing. Any other press ends the run and is taken.
    bool takesOut(Instant madeAt, Point p);
    // Until when a press may still be taken out; none when no run is under way.
    std::optional<Instant> until() const;

  private:
    std::optional<Instant> last_;  // the press of the run's last click
    Point first_;                  // where the click that put the panel away was pressed
};

}  // namespace platform::ui
