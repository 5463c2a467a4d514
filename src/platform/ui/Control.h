// Controls: views that send actions to targets for touch and editing events, and carry the
// enabled, selected and highlighted states.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/View.h"

namespace platform::ui {

enum class ControlEvent {
    TouchDown,
    TouchUpInside,
    ValueChanged,
    EditingDidBegin,
    EditingChanged,
    EditingDidEnd,
    EditingDidEndOnExit,
};

// Bit flags, as control states combine (a selected, disabled button).
enum ControlState : unsigned {
    ControlStateNormal = 0,
    ControlStateHighlighted = 1,
    ControlStateDisabled = 2,
    ControlStateSelected = 4,
};

class Control : public View {
  public:
    using Action = std::function<void(Control&)>;

    using View::View;

    std::string kind() const override { return "Control"; }

    // Runs `action` for `event`; returns an id for removeAction.
    int addAction(ControlEvent event, Action action);
    // Calls `method` on `target` for `event` while the target is alive (the control never
    // keeps its target alive, as screens own their controls).
    template <class T, class Sender = Control>
    int addTarget(const std::shared_ptr<T>& target, void (T::*method)(Sender&), ControlEvent event) {
        std::weak_ptr<T> weak = target;
        return addAction(event, [weak, method](Control& c) {
            if (auto t = weak.lock()) ((*t).*method)(static_cast<Sender&>(c));
        });
    }
    void removeAction(int id);
    void removeAllActions();
    bool hasActions(ControlEvent event) const;
    // Runs every action registered for `event`, in registration order.
    void sendActionsForControlEvents(ControlEvent event);

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool on) { enabled_ = on; }
    bool isSelected() const { return selected_; }
    void setSelected(bool on) { selected_ = on; }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool on) { highlighted_ = on; }
    unsigned state() const;

  private:
    struct Entry {
        int id;
        ControlEvent event;
        Action action;
    };
    std::vector<Entry> actions_;
    int nextId_ = 1;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
};

}  // namespace platform::ui
