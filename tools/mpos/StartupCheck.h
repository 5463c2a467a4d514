// Whether the application's start-up reached the payment platform: the exchanges it starts
// with, and any their replies lead to, until none is in flight. `mpos run` ends with status 1
// and one line saying why when one of them failed or the platform refused it.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace mpos {

class StartupCheck {
  public:
    // Watches every exchange from now on (it is the HTTP client's observer while it lives).
    // `ended`, when given, is called once on the main loop with the verdict, as failure() gives it.
    explicit StartupCheck(std::function<void(const std::string&)> ended = {});
    ~StartupCheck();
    StartupCheck(const StartupCheck&) = delete;
    StartupCheck& operator=(const StartupCheck&) = delete;

    // No exchange has been in flight since the last one watched ended.
    bool ended() const { return ended_; }
    // Empty when some exchange reached the platform and none failed or was refused; otherwise
    // why, in one line: "nothing reached the payment platform: …" or the first failure.
    std::string failure() const;

  private:
    void seen(const std::string& why, bool answered);

    std::function<void(const std::string&)> onEnded_;
    int answered_ = 0;
    std::string firstFailure_;
    bool ended_ = false;
    bool checking_ = false;                                       // a look at the exchanges in flight is queued
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // what a queued look holds on to
};

}  // namespace mpos
