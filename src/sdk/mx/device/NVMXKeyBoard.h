// The keypad module (type 1): one key within a time limit (B102), and whole keypad inputs on the
// reader (B103: an amount, a number, a text or a hidden password between a minimum and a maximum
// length, under a title and further content on the reader's display), which end in a keyboard
// event: success with the typed value, cancelled by the card-holder's cancel key or a cancel, or
// failed with the error of a time-out, a lost link or a reader refusal.
//
// cancelLastReading stops the input that runs: the reader hears a cancel and reset and the input
// ends as cancelled. An input that has ended is forgotten, so a later cancel stops nothing. A
// password never reaches the log, and the answer and event holding it wipe it when they go.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sdk/mx/device/KeyboardCommands.h"
#include "sdk/mx/device/NVAbstractModule.h"
#include "sdk/mx/device/PinInputCommands.h"
#include "sdk/mx/device/RunningInput.h"
#include "sdk/mx/event/DeviceEvents.h"

namespace mx {

class NVMXKeyBoard : public NVAbstractModule {
  public:
    // The host waits this much longer than the reader's own time-out.
    static constexpr int kHostMargin = 3;

    using NVAbstractModule::NVAbstractModule;
    bool isStandardModule() const override { return true; }
    std::int32_t standardModuleType() const override { return kModuleKeyBoard; }

    // 0 at once; nothing is sent.
    std::uint8_t read() const { return 0; }
    // The key the card-holder pressed within `timeout` seconds, or 0 when no answer came.
    std::uint8_t readWithTimeout(std::int32_t timeout);

    // Inputs: return at once; the listener receives one keyboard event (amount, text, number;
    // a password comes back as text).
    void readAmtWithDispType(std::int32_t dispType, const std::string& title, const std::string& content,
                             std::int32_t minLength, std::int32_t maxLength, std::int32_t timeout,
                             const ListenerPtr& listener);
    void readStringWithDispType(std::int32_t dispType, const std::string& title, const std::string& content,
                                std::int32_t minLength, std::int32_t maxLength, std::int32_t timeout,
                                const ListenerPtr& listener);
    void readNumberWithDispType(std::int32_t dispType, const std::string& title, const std::string& content,
                                std::int32_t minLength, std::int32_t maxLength, std::int32_t timeout,
                                const ListenerPtr& listener);
    void readPwdWithDispType(std::int32_t dispType, const std::string& title, const std::string& content,
                             std::int32_t minLength, std::int32_t maxLength, std::int32_t timeout,
                             const ListenerPtr& listener);
    // Stops the input that runs (the reader hears a cancel and reset); nothing when none runs.
    void cancelLastReading();

    // The input that runs, or none.
    std::shared_ptr<NVCmdInputData> lastCmd() const;
    // Drops `command` as the last input when it still is (its input has ended).
    void forgetInput(const std::shared_ptr<NVCmdInputData>& command);

  private:
    void input(std::int32_t mode, std::int32_t dispType, const std::string& title, const std::string& content,
               std::int32_t minLength, std::int32_t maxLength, std::int32_t timeout, const ListenerPtr& listener,
               std::shared_ptr<NVEventMaker> maker);

    // Shared with the inputs' event makers, which forget an input once it has ended.
    std::shared_ptr<RunningInput<NVCmdInputData>> running_ = std::make_shared<RunningInput<NVCmdInputData>>();
};

}  // namespace mx
