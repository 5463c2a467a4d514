/*
 * Runs keypad input on the module's device. It offers a blocking single-key read and four
 * asynchronous input modes that differ only in format code and the event maker that reads the
 * answer. Each asynchronous input is registered in running_ before its exchange begins. It is then
 * passed, with running_, to an ending maker that wraps the mode's own maker. lastCmd, forgetInput
 * and cancelLastReading all act through running_.
 */
#include "sdk/mx/device/NVMXKeyBoard.h"

#include "sdk/mx/device/EventMakers.h"

namespace mx {

std::uint8_t NVMXKeyBoard::readWithTimeout(std::int32_t timeout) {
    auto answer = std::dynamic_pointer_cast<NVCmdReadResponse>(invoke(std::make_shared<NVCmdReadTimeOut>(timeout)));
    // A missing answer also yields 0, so key code 0 cannot be told apart from no answer.
    return answer ? answer->keyCode : 0;
}

void NVMXKeyBoard::input(std::int32_t mode, std::int32_t dispType, const std::string& title, const std::string& content,
                         std::int32_t minLength, std::int32_t maxLength, std::int32_t timeout,
                         const ListenerPtr& listener, std::shared_ptr<NVEventMaker> maker) {
    auto command = std::make_shared<NVCmdInputData>(timeout, mode, minLength, maxLength, dispType, title, content);
    // A cancel of the input reaches the reader (1D08) while the reader still runs this input, and
    // the input ends with the cancel answer.
    if (auto device = owner()) {
        command->setOutAbortController(std::make_shared<NVDeviceAbortController>(device, command));
    }
    running_->start(command);  // before the exchange starts, so a cancel can find it at once
    // The caller's maker is wrapped, so the ending maker also receives running_ and this command.
    invoke(command, hostWait(timeout, kHostMargin), listener,
           std::make_shared<EndingInputMaker<NVCmdInputData>>(running_, command, std::move(maker)));
}

void NVMXKeyBoard::readAmtWithDispType(std::int32_t dispType, const std::string& title, const std::string& content,
                                       std::int32_t minLength, std::int32_t maxLength, std::int32_t timeout,
                                       const ListenerPtr& listener) {
    input(INPUTDATA_FORMAT_AMOUNT, dispType, title, content, minLength, maxLength, timeout, listener,
          std::make_shared<NVKeyBoardInputAmountDecimalEventMaker>());
}

void NVMXKeyBoard::readStringWithDispType(std::int32_t dispType, const std::string& title, const std::string& content,
                                          std::int32_t minLength, std::int32_t maxLength, std::int32_t timeout,
                                          const ListenerPtr& listener) {
    input(INPUTDATA_FORMAT_TEXT, dispType, title, content, minLength, maxLength, timeout, listener,
          std::make_shared<NVKeyBoardInputStringEventMaker>());
}

void NVMXKeyBoard::readNumberWithDispType(std::int32_t dispType, const std::string& title, const std::string& content,
                                          std::int32_t minLength, std::int32_t maxLength, std::int32_t timeout,
                                          const ListenerPtr& listener) {
    input(INPUTDATA_FORMAT_NUMBER, dispType, title, content, minLength, maxLength, timeout, listener,
          std::make_shared<NVKeyBoardInputNumberEventMaker>());
}

void NVMXKeyBoard::readPwdWithDispType(std::int32_t dispType, const std::string& title, const std::string& content,
                                       std::int32_t minLength, std::int32_t maxLength, std::int32_t timeout,
                                       const ListenerPtr& listener) {
    // Password input reads its answer with the same string maker as text input; only the format
    // code differs.
    input(INPUTDATA_FORMAT_PWD, dispType, title, content, minLength, maxLength, timeout, listener,
          std::make_shared<NVKeyBoardInputStringEventMaker>());
}

// Reads running_ rather than a field of its own, so it sees the same input that cancelLastReading
// acts on.
std::shared_ptr<NVCmdInputData> NVMXKeyBoard::lastCmd() const { return running_->get(); }

void NVMXKeyBoard::forgetInput(const std::shared_ptr<NVCmdInputData>& command) { running_->forget(command); }

// Delegates to running_, which holds the input registered by the last start.
void NVMXKeyBoard::cancelLastReading() { running_->cancel(); }

}  // namespace mx
