// Tap recognisers attached to views: the action runs when the view is tapped.
#pragma once

#include <functional>
#include <memory>

namespace platform::ui {

class View;

class GestureRecognizer {
  public:
    using Action = std::function<void(GestureRecognizer&)>;

    explicit GestureRecognizer(Action action) : action_(std::move(action)) {}
    virtual ~GestureRecognizer() = default;

    // Calls `method` on `target` while the target is alive.
    template <class T>
    static std::shared_ptr<GestureRecognizer> tap(const std::shared_ptr<T>& target,
                                                  void (T::*method)(GestureRecognizer&)) {
        std::weak_ptr<T> weak = target;
        return std::make_shared<GestureRecognizer>([weak, method](GestureRecognizer& g) {
            if (auto t = weak.lock()) ((*t).*method)(g);
        });
    }

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool on) { enabled_ = on; }
    bool cancelsTouchesInView() const { return cancelsTouches_; }
    void setCancelsTouchesInView(bool on) { cancelsTouches_ = on; }
    std::shared_ptr<View> view() const { return view_.lock(); }

    // Recognises one tap: runs the action when enabled.
    void fire() {
        if (enabled_ && action_) action_(*this);
    }

  private:
    friend class View;
    Action action_;
    bool enabled_ = true;
    bool cancelsTouches_ = true;
    std::weak_ptr<View> view_;
};

}  // namespace platform::ui
