#include "sdk/mx/device/NVMXKeyBoard.h"

#include "sdk/mx/device/EventMakers.h"

namespace mx {

namespace {

// The maker of an input, which also forgets the input once it has ended, so a later cancel does
// not stop whatever the device runs by then.
class EndingInputMaker : public NVEventMaker {
  public:
    EndingInputMaker(std::weak_ptr<NVMXKeyBoard> module, std::weak_ptr<NVCmdInputData> command,
                     std::shared_ptr<NVEventMaker> maker)
        : module_(std::move(module)), command_(std::move(command)), maker_(std::move(maker)) {}
    EventPtr makeEvent(const ResponsePtr& response) override {
        if (auto module = module_.lock()) module->forgetInput(command_.lock());
        return maker_->makeEvent(response);
    }

  private:
    std::weak_ptr<NVMXKeyBoard> module_;
    std::weak_ptr<NVCmdInputData> command_;
    std::shared_ptr<NVEventMaker> maker_;
};

}  // namespace

std::uint8_t NVMXKeyBoard::readWithTimeout(std::int32_t timeout) {
    auto answer = std::dynamic_pointer_cast<NVCmdReadResponse>(invoke(std::make_shared<NVCmdReadTimeOut>(timeout)));
    return answer ? answer->keyCode : 0;
}

void NVMXKeyBoard::input(std::int32_t mode, std::int32_t dispType, const std::string& title, const std::string& content,
                         std::int32_t minLength, std::int32_t maxLength, std::int32_t timeout,
                         const ListenerPtr& listener, std::shared_ptr<NVEventMaker> maker) {
    auto command = std::make_shared<NVCmdInputData>(timeout, mode, minLength, maxLength, dispType, title, content);
    // A cancel of the input reaches the reader: the device cancels what it runs (1D08) and the
    // input ends with the cancel answer.
    if (auto device = owner()) command->setOutAbortController(std::make_shared<NVDeviceAbortController>(device));
    {
        std::lock_guard lock(mutex_);
        lastCmd_ = command;  // before the exchange starts, so a cancel can find it at once
    }
    invoke(command, timeout + kHostMargin, listener,
           std::make_shared<EndingInputMaker>(weak_from_this(), command, std::move(maker)));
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
    input(INPUTDATA_FORMAT_PWD, dispType, title, content, minLength, maxLength, timeout, listener,
          std::make_shared<NVKeyBoardInputStringEventMaker>());
}

std::shared_ptr<NVCmdInputData> NVMXKeyBoard::lastCmd() const {
    std::lock_guard lock(mutex_);
    return lastCmd_;
}

void NVMXKeyBoard::forgetInput(const std::shared_ptr<NVCmdInputData>& command) {
    std::lock_guard lock(mutex_);
    if (command && lastCmd_ == command) lastCmd_.reset();
}

void NVMXKeyBoard::cancelLastReading() {
    std::shared_ptr<NVCmdInputData> command;
    {
        std::lock_guard lock(mutex_);
        command = std::move(lastCmd_);
        lastCmd_.reset();
    }
    if (command) command->abort();
}

}  // namespace mx
