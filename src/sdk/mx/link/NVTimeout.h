// One named time-out of an annunciator: its length, the time left, its action and whether it
// is armed again after expiring.
#pragma once

#include <functional>
#include <memory>

namespace mx {

class NVTimeout {
  public:
    using Callback = std::function<void()>;

    static std::shared_ptr<NVTimeout> init(double seconds, Callback callback) {
        return init(seconds, std::move(callback), false);
    }
    static std::shared_ptr<NVTimeout> init(double seconds, Callback callback, bool isRepeat) {
        auto t = std::make_shared<NVTimeout>();
        t->setDuration(seconds);
        t->callback = std::move(callback);
        t->isRepeat = isRepeat;
        return t;
    }

    double duration() const { return duration_; }
    // Also sets the time left.
    void setDuration(double seconds) {
        duration_ = seconds;
        counter = seconds;
    }

    // Once armed, the annunciator owns these (under its lock).
    double counter = 0.0;  // seconds left
    Callback callback;     // none: the annunciator's listener hears of the expiry
    bool isRepeat = false;

  private:
    double duration_ = 0.0;
};

}  // namespace mx
