// Tap recognisers attached to views: the action runs when the view is tapped.
#pragma once

#include <functional>
#include <memory>

namespace platform::ui {

class GestureRecognizer;
class View;

class GestureRecognizerDelegate {
  public:
    virtual ~GestureRecognizerDelegate() = default;
    // Whether the recogniser sees a touch that landed on `touched` (its view or a view inside it).
    virtual bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, View& touched) { return true; }
};

// A tap recogniser sees the touches of its view and of every view inside it, except the taps
// a button takes for itself; a recogniser that cancels touches keeps the tap from the touched
// view (a cell is not selected, a field does not begin editing).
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
    // Not retained.
    void setDelegate(std::weak_ptr<GestureRecognizerDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<GestureRecognizerDelegate> delegate() const { return delegate_.lock(); }
    // Asks the delegate (if any) whether a touch on `touched` reaches this recogniser.
    bool shouldReceiveTouch(View& touched) {
        auto d = delegate();
        return enabled_ && (!d || d->gestureRecognizerShouldReceiveTouch(*this, touched));
    }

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
    std::weak_ptr<GestureRecognizerDelegate> delegate_;
};

}  // namespace platform::ui
