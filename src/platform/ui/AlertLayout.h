// The look shared by alerts, action sheets and the older alert views: a dimmed overlay with
// a white card holding the title, the message, optional fields and the buttons.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace platform::ui {

struct AlertButtonSpec {
    std::string title;
    bool cancel = false;
    bool destructive = false;
};

// Builds the overlay; tapping button i calls `onTap(i)`. Buttons are named "alertButton"
// with tag i; the card is named "alertCard".
std::shared_ptr<View> buildAlertOverlay(const Rect& screen, const std::string& title, const std::string& message,
                                        const std::vector<std::shared_ptr<View>>& fields,
                                        const std::vector<AlertButtonSpec>& buttons, bool sheet,
                                        std::function<void(std::size_t)> onTap);

}  // namespace platform::ui
