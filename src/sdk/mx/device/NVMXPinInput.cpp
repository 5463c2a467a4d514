/*
 * Drives the reader's PIN pad and key store: each operation builds one command, sends it through
 * the module's invoke and reads the typed answer, giving none or null on no answer or a refusal.
 * Keypad entry is the long-running case. Its command is recorded in running_ before it is sent, so
 * a cancel can find it, and it carries an abort controller tied to the owning device. It is
 * forgotten when it ends: by the wrapping event maker in the listener form, or directly in the
 * waiting form. Long MAC input is sent as a chain of flagged blocks, and all key loads share one
 * answer check that fills the caller's error slot.
 */
#include "sdk/mx/device/NVMXPinInput.h"

#include <openssl/crypto.h>

#include "sdk/mx/device/EventMakers.h"
#include "sdk/mx/device/KeyLoadingCommands.h"
#include "sdk/mx/device/NVAbstractDevice.h"
#include "sdk/mx/model/NVExceptionError.h"
#include "sdk/mx/model/NVExceptionErrorStack.h"

namespace mx {

namespace {

// The reader waits `timeout` seconds for a key; the host 3 seconds longer.
constexpr int kHostMargin = 3;

// The outcome of a key load: the check value on "00", else none and (with a slot) the error.
template <class R>
std::optional<Bytes> loaded(const ResponsePtr& response, const char* message, ErrorPtr* error) {
    auto answer = std::dynamic_pointer_cast<R>(response);
    // A null or differently typed response leaves `code` empty, and an empty optional never equals
    // the ok code, so that case falls through to the error with the text "(null)".
    const std::optional<std::string> code = answer ? answer->answerCode : std::nullopt;
    if (code == NVAnswerCodeOk) return answer->checkvalue;
    // For example, a working-key load refused with code "05" gives the text "load working key
    // failed: AnswerCode = 05" with code -103. A null `error` slot records nothing, and only the
    // none result remains.
    if (error) *error = makeError(std::string(message) + code.value_or("(null)"), -103);
    return std::nullopt;
}

// A negative key time-out would reach the reader as 255 s while the host waited 2 s: refused.
constexpr const char* kNegativeTimeout = "IllegalArgumentException:not supported timeout!";

std::shared_ptr<NVPinInputFinishedEvent> failedEntry(ErrorPtr error) {
    // A failed exchange that reported no error still yields a failed event, carrying an
    // out-of-line error, so every event made here holds an error.
    if (!error) error = NVDeviceOutofLineError::errorWithReason("connection is closed or not inited!");
    return std::make_shared<NVPinInputFinishedEvent>(std::move(error));
}

}  // namespace

// The entry-tracking calls all delegate to running_, the same object handed to each listener-form
// entry's EndingInputMaker, so the module and the ending entry work on one record of the current
// entry.
std::shared_ptr<NVCmdStartStandardPinInput> NVMXPinInput::lastCmd() const { return running_->get(); }

void NVMXPinInput::setLastCmd(std::shared_ptr<NVCmdStartStandardPinInput> command) {
    running_->start(std::move(command));
}

void NVMXPinInput::forgetEntry(const std::shared_ptr<NVCmdStartStandardPinInput>& command) {
    running_->forget(command);
}

void NVMXPinInput::cancelPinInput() { running_->cancel(); }

std::shared_ptr<NVCmdStartStandardPinInput> NVMXPinInput::pinCommand(
    const NVWorkingKey& wk, std::int32_t pinManageType, std::int32_t acctInputType, const std::string& acctSymbol,
    std::int32_t inputMaxLen, std::optional<Bytes> pinPadding, bool isEnterEnabled,
    std::optional<std::string> displayContent, std::int32_t timeout) {
    auto command = std::make_shared<NVCmdStartStandardPinInput>(wk, pinManageType, acctInputType, acctSymbol,
                                                                inputMaxLen, std::move(pinPadding), isEnterEnabled,
                                                                std::move(displayContent), timeout);
    // A cancel of the entry reaches the reader (1D08) while the reader still runs this entry, and
    // the entry ends with the cancel answer.
    if (auto device = owner()) {
        // The abort controller is attached only when owner() yields a device; without an owner the
        // command goes out with no controller.
        command->setOutAbortController(std::make_shared<NVDeviceAbortController>(device, command));
    }
    return command;
}

void NVMXPinInput::startPinInputWithWorkingKey(const NVWorkingKey& wk, std::int32_t pinManageType,
                                               std::int32_t acctInputType, const std::string& acctSymbol,
                                               std::int32_t inputMaxLen, std::optional<Bytes> pinPadding,
                                               bool isEnterEnabled, std::optional<std::string> displayContent,
                                               std::int32_t timeout, const ListenerPtr& inputListener) {
    // The check runs before pinCommand and setLastCmd, so a refused entry never replaces the entry
    // already recorded in running_. A timeout of zero is let through.
    if (timeout < 0) {
        // Refused before anything is sent; the listener still hears how the entry ended, on its
        // own thread, as it would of a command that could not be packed.
        NVExceptionErrorStack::sharedInstance().pushReason(kNegativeTimeout);
        // With a null listener the notice is skipped, but the reason stays on the shared error
        // stack either way.
        if (inputListener) {
            performOnEvent(inputListener, failedEntry(NVDeviceRTError::errorWithReason(kNegativeTimeout)),
                           inputListener->performHandler());
        }
        return;
    }
    auto command = pinCommand(wk, pinManageType, acctInputType, acctSymbol, inputMaxLen, std::move(pinPadding),
                              isEnterEnabled, std::move(displayContent), timeout);
    setLastCmd(command);  // before the exchange starts, so a cancel can find it at once
    // The host limit comes from the command's own timeout field, not the argument, plus 3; for
    // example, 30 gives 33 seconds. EndingInputMaker receives running_ and this command so it can
    // forget the entry once it ends, and it wraps the maker that builds the PIN-finished event.
    invoke(command, command->timeout + kHostMargin, inputListener,
           std::make_shared<EndingInputMaker<NVCmdStartStandardPinInput>>(running_, command,
                                                                          std::make_shared<NVPinInputEventMaker>()));
}

std::shared_ptr<NVPinInputFinishedEvent> NVMXPinInput::startPinInputWithWorkingKey(
    const NVWorkingKey& wk, std::int32_t pinManageType, std::int32_t acctInputType, const std::string& acctSymbol,
    std::int32_t inputMaxLen, std::optional<Bytes> pinPadding, bool isEnterEnabled,
    std::optional<std::string> displayContent, std::int32_t timeout) {
    if (timeout < 0) {
        NVExceptionErrorStack::sharedInstance().pushReason(kNegativeTimeout);
        return failedEntry(NVDeviceRTError::errorWithReason(kNegativeTimeout));
    }
    auto command = pinCommand(wk, pinManageType, acctInputType, acctSymbol, inputMaxLen, std::move(pinPadding),
                              isEnterEnabled, std::move(displayContent), timeout);
    setLastCmd(command);  // so a cancel from another thread reaches this entry while it waits
    ErrorPtr error;
    ResponsePtr response = invoke(command, command->timeout + kHostMargin, &error);
    // The entry is forgotten right after the exchange, whatever its outcome, so a later
    // cancelPinInput does not reach an entry that has ended.
    forgetEntry(command);
    if (!response) return failedEntry(error);
    // The event maker is called bare, without the ending wrapper, because the entry was already
    // forgotten above. The cast relies on this maker producing a PIN-finished event.
    return std::static_pointer_cast<NVPinInputFinishedEvent>(NVPinInputEventMaker().makeEvent(response));
}

std::shared_ptr<NVPinEncryptResult> NVMXPinInput::startPinInputWithoutKeyboard(
    const NVWorkingKey& wk, std::int32_t pinManageType, std::int32_t acctInputType, const std::string& acctSymbol,
    std::int32_t inputMaxLen, std::optional<Bytes> pinPadding, Bytes& pin) {
    auto command = std::make_shared<NVCmdPinInputWithoutKeyboard>(wk, pinManageType, acctInputType, acctSymbol,
                                                                  inputMaxLen, std::move(pinPadding), pin);
    // The command is built first because it takes its own copy of `pin`; only then is the caller's
    // buffer overwritten. An empty buffer is left as it is.
    if (!pin.empty()) OPENSSL_cleanse(pin.data(), pin.size());
    auto answer = std::dynamic_pointer_cast<NVCmdPinInputWithoutKeyboardResponse>(invoke(command));
    // A nonzero status counts as a refusal and, like no answer, gives null rather than a result
    // with empty fields.
    if (!answer || answer->status != 0) return nullptr;
    return std::make_shared<NVPinEncryptResult>(answer->encryptPinBlock, answer->ksn);
}

namespace {

// The answer code of a cipher answer: two bytes 00 00, or the text "00" (30 30), say it was done;
// any other (an unknown key or mode) is a refusal whose data field means nothing.
bool cipherDone(std::int32_t answerCode) { return answerCode == 0 || answerCode == 0x3030; }

}  // namespace

std::optional<Bytes> NVMXPinInput::encryptWithWorkingKey(const NVWorkingKey& wk, std::int32_t encryptType, Bytes input,
                                                         std::optional<Bytes> cbcInit) {
    auto answer = std::dynamic_pointer_cast<NVCmdEncryptResponse>(
        invoke(std::make_shared<NVCmdEncrypt>(wk, encryptType, std::move(input), std::move(cbcInit))));
    if (!answer || !cipherDone(answer->answerCode)) return std::nullopt;
    return answer->encryptedPassword;
}

std::optional<Bytes> NVMXPinInput::decryptWithWorkingKey(const NVWorkingKey& wk, std::int32_t decryptType, Bytes input,
                                                         std::optional<Bytes> cbcInit) {
    auto answer = std::dynamic_pointer_cast<NVCmdDecryptResponse>(
        invoke(std::make_shared<NVCmdDecrypt>(wk, decryptType, std::move(input), std::move(cbcInit))));
    if (!answer || !cipherDone(answer->answerCode)) return std::nullopt;
    return std::move(answer->decryptedPassword);  // the answer wipes only what it still holds
}

std::shared_ptr<NVCmdCalcMacResponse> NVMXPinInput::macCommand(const NVWorkingKey& wk, const Bytes& input,
                                                               std::int32_t macAlgorithm, std::int32_t pinManageType,
                                                               std::uint8_t blockFlag) {
    // The only MAC path that sets a block flag. A null from acceptedMacAnswer is what each caller
    // treats as no MAC.
    return acceptedMacAnswer(invoke(std::make_shared<NVCmdCalcMac>(wk, input, macAlgorithm, pinManageType, blockFlag)));
}

std::optional<Bytes> NVMXPinInput::calcMac(const NVWorkingKey& wk, const Bytes& input) {
    // The two shorter overloads build NVCmdCalcMac without a block flag; only the four-argument
    // overload names CALCMAC_ONVYBLOCK through macCommand.
    auto answer = acceptedMacAnswer(invoke(std::make_shared<NVCmdCalcMac>(wk, input)));
    return answer ? answer->mac : std::nullopt;
}

std::optional<Bytes> NVMXPinInput::calcMac(const NVWorkingKey& wk, const Bytes& input, std::int32_t macAlgorithm) {
    auto answer = acceptedMacAnswer(invoke(std::make_shared<NVCmdCalcMac>(wk, input, macAlgorithm)));
    return answer ? answer->mac : std::nullopt;
}

std::optional<Bytes> NVMXPinInput::calcMac(const NVWorkingKey& wk, const Bytes& input, std::int32_t macAlgorithm,
                                           std::int32_t pinManageType) {
    auto answer = macCommand(wk, input, macAlgorithm, pinManageType, CALCMAC_ONVYBLOCK);
    return answer ? answer->mac : std::nullopt;
}

std::shared_ptr<NVMacResult> NVMXPinInput::calcMacWithKsn(const NVWorkingKey& wk, const Bytes& input,
                                                          std::int32_t macAlgorithm, std::int32_t pinManageType) {
    auto answer = macCommand(wk, input, macAlgorithm, pinManageType, CALCMAC_ONVYBLOCK);
    // No MAC came (no answer, or the reader refused): not a result with empty fields.
    if (!answer || !answer->mac) return nullptr;
    return std::make_shared<NVMacResult>(answer->mac, answer->ksn);
}

std::shared_ptr<NVMacResult> NVMXPinInput::calcMacWithBigData(const NVWorkingKey& wk, const Bytes& input,
                                                              std::int32_t macAlgorithm, std::int32_t pinManageType) {
    // Input of 512 bytes or fewer goes out as one single-block command through calcMacWithKsn.
    // Longer input always makes at least two blocks, since the first block takes a full 512.
    if (input.size() <= kMacBlock) return calcMacWithKsn(wk, input, macAlgorithm, pinManageType);
    std::shared_ptr<NVCmdCalcMacResponse> answer;
    std::size_t at = 0;
    bool first = true;
    while (at < input.size()) {
        const std::size_t left = input.size() - at;
        std::uint8_t flag = CALCMAC_NEXTBLOCK;
        std::size_t length = kMacBlock;
        // The first block is always flagged first and is 512 long. Later blocks are 512 long and
        // flagged next until 512 or fewer remain, and those go out as the last block. For 1,300
        // bytes: first 512, next 512, last 276. For 513 bytes: first 512, last 1.
        if (first) {
            flag = CALCMAC_FIRSTBLOCK;
        } else if (left <= kMacBlock) {
            flag = CALCMAC_LASTBLOCK;
            length = left;
        }
        first = false;
        const Bytes block(input.begin() + static_cast<std::ptrdiff_t>(at),
                          input.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
        // The chain stops at the first block the reader did not accept.
        answer = macCommand(wk, block, macAlgorithm, pinManageType, flag);
        if (!answer) return nullptr;
    }
    // The MAC and key serial number come only from the answer to the last block; if that answer
    // carries no MAC, the result is null.
    if (!answer->mac) return nullptr;
    return std::make_shared<NVMacResult>(answer->mac, answer->ksn);
}

std::optional<Bytes> NVMXPinInput::loadWorkingKeyWithWorkingKeyType(std::int32_t type, std::int32_t mainKeyIndex,
                                                                    std::int32_t workingKeyIndex, Bytes data,
                                                                    ErrorPtr* error) {
    auto response = invoke(std::make_shared<NVCmdLoadWorkingKey>(type, mainKeyIndex, workingKeyIndex, std::move(data)));
    return loaded<NVCmdLoadWorkingKeyResponse>(response, "load working key failed: AnswerCode = ", error);
}

std::optional<Bytes> NVMXPinInput::loadWorkingKeyWithWorkingKeyType(std::int32_t type, std::int32_t mainKeyIndex,
                                                                    std::int32_t workingKeyIndex, Bytes data,
                                                                    Bytes checkValue, ErrorPtr* error) {
    // The verifying form also sends `checkValue`, but it shares the plain form's answer type and
    // error text.
    auto response = invoke(std::make_shared<NVCmdLoadWorkingKeyAndVerify>(type, mainKeyIndex, workingKeyIndex,
                                                                          std::move(data), std::move(checkValue)));
    return loaded<NVCmdLoadWorkingKeyResponse>(response, "load working key failed: AnswerCode = ", error);
}

void NVMXPinInput::loadMasterKeyWithKEKKeyIndex(std::int32_t kekKeyIndex, std::int32_t masterKeyIndex, Bytes data,
                                                ErrorPtr* error) {
    // The check value is dropped here, but a refusal or no answer still fills `error` through
    // loaded.
    auto response = invoke(std::make_shared<NVCmdLoadMasterKey>(kekKeyIndex, masterKeyIndex, std::move(data)));
    (void)loaded<NVCmdLoadMasterKeyResponse>(response, "load master key failed: AnswerCode = ", error);
}

std::optional<Bytes> NVMXPinInput::loadMainKeyWithKeyUsingType(std::int32_t type, std::int32_t mainIndex, Bytes data,
                                                               ErrorPtr* error) {
    // Delegates with transport key index 0, so this form shares the five-argument overload's host
    // wait and error text.
    return loadMainKeyWithKeyUsingType(type, mainIndex, 0, std::move(data), error);
}

std::optional<Bytes> NVMXPinInput::loadMainKeyWithKeyUsingType(std::int32_t type, std::int32_t mainIndex,
                                                               std::int32_t transportKeyIndex, Bytes data,
                                                               ErrorPtr* error) {
    // Passes kMainKeyTimeoutSeconds, 5 seconds, as the host wait; the verifying overload below
    // does the same.
    auto response = invoke(std::make_shared<NVCmdLoadMainKey>(type, mainIndex, transportKeyIndex, std::move(data)),
                           kMainKeyTimeoutSeconds);
    return loaded<NVCmdLoadMainKeyResponse>(response, "load wo key failed: AnswerCode = ", error);
}

std::optional<Bytes> NVMXPinInput::loadMainKeyWithKeyUsingType(std::int32_t type, std::int32_t mainIndex,
                                                               std::int32_t transportKeyIndex, Bytes data,
                                                               Bytes checkValue, ErrorPtr* error) {
    auto response = invoke(std::make_shared<NVCmdLoadMainKeyAndVerify>(type, mainIndex, transportKeyIndex,
                                                                       std::move(data), std::move(checkValue)),
                           kMainKeyTimeoutSeconds);
    return loaded<NVCmdLoadMainKeyResponse>(response, "load wo key failed: AnswerCode = ", error);
}

}  // namespace mx
