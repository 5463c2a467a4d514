// The countdown of a "get verification code" button: from 60 a repeating 1 s timer counts
// down, disabling the button and titling it with the seconds left ("ToResendToSecond"); below
// 1 it enables the button again, titled "ToResend". The timer keeps ticking until the next
// request restarts it or its screen goes.
#pragma once

#include <memory>
#include <string>

#include "platform/core/Clock.h"

namespace platform {
class Timer;
}
namespace platform::ui {
class Button;
}

namespace app {

class CodeCountdown {
  public:
    static constexpr int kSeconds = 60;
    static constexpr platform::Duration kTick = std::chrono::seconds(1);

    // "%d" (or "%ld", "%i") in `format` replaced by `value`; the format comes from the
    // application's strings and is never handed to printf.
    static std::string formatCount(const std::string& format, long value);

    CodeCountdown() = default;
    ~CodeCountdown() { stop(); }
    CodeCountdown(const CodeCountdown&) = delete;
    CodeCountdown& operator=(const CodeCountdown&) = delete;

    // Seconds back to 60 and the running timer dropped (every code request does this).
    void reset();
    // Starts the repeating timer for `button`.
    void start(const std::shared_ptr<platform::ui::Button>& button);
    // One tick (the timer calls it).
    void repeats();
    // A timer that exists fires at once (its next fire date becomes the distant past).
    void fireNow();
    // Drops the timer (the screen has left its navigation stack).
    void stop();

    int second() const { return second_; }
    bool isTicking() const;

  private:
    int second_ = kSeconds;
    std::shared_ptr<platform::Timer> timer_;
    std::weak_ptr<platform::ui::Button> button_;
};

}  // namespace app
