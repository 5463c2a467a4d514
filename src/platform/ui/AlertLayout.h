// The look shared by alerts, action sheets and the older alert views: a dimmed overlay with
// a white card holding the title, the message, optional fields and the buttons.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/ui/View.h"

namespace platform::ui {

struct AlertButtonSpec {
    std::string title;
    bool cancel = false;
    bool destructive = false;
};

// Builds the overlay; tapping button i calls `onTap(i)`. Buttons are named "alertButton"
// with tag i; the card is named "alertCard". The alert goes as soon as a button answers it, and
// that click takes the rest of its double click with it (deliverClick): the second click of a
// double click on a button taps nothing beneath.
std::shared_ptr<View> buildAlertOverlay(const Rect& screen, const std::string& title, const std::string& message,
                                        const std::vector<std::shared_ptr<View>>& fields,
                                        const std::vector<AlertButtonSpec>& buttons, bool sheet,
                                        std::function<void(std::size_t)> onTap);

// How long an alert or an action sheet takes to come into place once shown. Its buttons take no
// tap meanwhile: no one has read it yet, and a click that comes so soon is most likely the second
// click of the double click that brought it up (a desktop counts two clicks up to 400 ms apart as
// one double click), which would otherwise answer it unseen. The same half second as the
// reader-kind chooser's slide.
inline constexpr Duration kAlertAppearance = std::chrono::milliseconds(500);
// How much larger an alert's card starts its appearance.
inline constexpr double kAlertAppearanceGrowth = 1.2;

// Starts the appearance of an overlay made by buildAlertOverlay, now: an alert's card shrinks
// into place from a little larger around its centre, an action sheet's cards rise together from
// below the bottom of the screen. The dimmed backdrop is there at once; a tap on a card while it
// comes into place falls on the backdrop and does nothing.
void beginAlertAppearance(View& overlay, bool sheet);

}  // namespace platform::ui
