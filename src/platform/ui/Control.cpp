/*
 * Controls keep one list of actions tagged with an event and an increasing id. Sending an event
 * runs a snapshot of the matching actions, and state folds the three booleans into ControlState
 * bit flags.
 */
#include "platform/ui/Control.h"

#include <algorithm>

namespace platform::ui {

// Ids start at 1 and only grow, so an id is never reused within a control and removing one never
// hits a later registration.
int Control::addAction(ControlEvent event, Action action) {
    int id = nextId_++;
    actions_.push_back({id, event, std::move(action)});
    return id;
}

void Control::removeAction(int id) {
    // An unknown id removes nothing.
    actions_.erase(std::remove_if(actions_.begin(), actions_.end(), [id](auto& e) { return e.id == id; }),
                   actions_.end());
}

void Control::removeAllActions() { actions_.clear(); }

bool Control::hasActions(ControlEvent event) const {
    return std::any_of(actions_.begin(), actions_.end(), [event](auto& e) { return e.event == event; });
}

void Control::sendActionsForControlEvents(ControlEvent event) {
    // An action may remove actions or drop the last reference to this control.
    auto self = shared_from_this();
    // The matching actions are copied before any runs, so an action that adds or removes actions
    // cannot disturb the loop; one removed meanwhile still runs this time.
    std::vector<Action> run;
    for (auto& e : actions_) {
        if (e.event == event) run.push_back(e.action);
    }
    for (auto& a : run) a(*this);
}

unsigned Control::state() const {
    // A selected, disabled control gives 2 | 4 = 6.
    unsigned s = ControlStateNormal;
    if (highlighted_) s |= ControlStateHighlighted;
    if (!enabled_) s |= ControlStateDisabled;
    if (selected_) s |= ControlStateSelected;
    return s;
}

}  // namespace platform::ui
