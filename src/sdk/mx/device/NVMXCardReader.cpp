/*
 * Sends the card-reader commands on the module's device. These are a check, a raw hex command, a
 * close, opens that either block until a reader kind answers or report through a listener, and the
 * one-shot card read. Each open and the one-shot read first clears lastReaderTypes and sets it
 * only from a real answer, so a caller sees none while a wait runs and after a failure.
 * Asynchronous opens store their command as lastCmd before the exchange starts, and cancelCardRead
 * takes it out and aborts it. Every read and write of those two fields holds mutex_.
 */
#include "sdk/mx/device/NVMXCardReader.h"

#include "sdk/mx/device/CardReaderCommands.h"
#include "sdk/mx/device/EventMakers.h"
#include "sdk/mx/device/OneShotReadCommands.h"
#include "sdk/mx/model/NVExceptionError.h"
#include "sdk/mx/model/NVExceptionErrorStack.h"
#include "sdk/mx/model/NVISOUtils.h"

namespace mx {

namespace {

// The host waits this much longer than the reader's own time-out.
constexpr std::int32_t kExtraWait = 3;

}  // namespace

// A one-element list holding only the swiper kind, whatever reader is attached.
std::vector<std::int32_t> NVMXCardReader::supportCardReaderModule() const { return {kReaderKindSwiper}; }

bool NVMXCardReader::checkCardReader() {
    (void)invoke(std::make_shared<NVCmdCheckCardReader>());
    // The check's answer is discarded, so the result is false whether or not the reader answered.
    return false;
}

void NVMXCardReader::communicateCardReaderWithHexCmd(std::string_view hexCmd) {
    // A command that is not hexadecimal is refused rather than sent empty.
    if (!NVISOUtils::hexStr2Data(hexCmd)) {
        NVExceptionErrorStack::sharedInstance().pushReason("IllegalArgumentException:hexCmd is not hexadecimal!" +
                                                           std::string(hexCmd));
        // Nothing is sent; the rejected text is appended to the reason after the message.
        return;
    }
    (void)invoke(std::make_shared<NVCmdComCardReader>(0, hexCmd));
}

std::vector<std::int32_t> NVMXCardReader::openAndWait(const std::shared_ptr<NVCmdOpenCardReader>& command) {
    // Cleared before the wait so lastReaderTypes reads none while the open runs and stays none
    // when it fails. For example, a reader time-out of 30 makes the host wait 33.
    setLastReaderTypes(std::nullopt);
    // Only the open answer has reader kinds; a cancel answer (a reset while the open waits)
    // counts as no answer.
    auto answer =
        std::dynamic_pointer_cast<NVCmdOpenCardReaderResponse>(invoke(command, command->timeout + kExtraWait));
    // A failed, timed-out or cancelled exchange gives no response of the open's answer type, so
    // the cast is null and the result empty.
    if (!answer) return {};
    auto kinds = answer->moduleTypes();
    // Stored only after a real answer, so it holds exactly the list returned.
    setLastReaderTypes(kinds);
    return kinds;
}

std::vector<std::int32_t> NVMXCardReader::openCardReaderWithCardReaderModuleTypes(
    const std::vector<std::int32_t>& types, std::int32_t timeout) {
    return openAndWait(std::make_shared<NVCmdOpenCardReader>(types, timeout));
}

std::vector<std::int32_t> NVMXCardReader::openCardReaderWithCardReaderModuleTypes(
    const std::vector<std::int32_t>& types, std::string_view screenShow, std::int32_t timeout) {
    return openAndWait(std::make_shared<NVCmdOpenCardReaderWithScreenShow>(types, timeout, screenShow));
}

void NVMXCardReader::openAsync(const std::shared_ptr<NVCmdOpenCardReader>& command, const ListenerPtr& listener) {
    // Cleared at the start, as for a blocking open.
    setLastReaderTypes(std::nullopt);
    // A cancel of this command reaches the reader through the device, and stops this open alone.
    command->setOutAbortController(std::make_shared<NVDeviceAbortController>(owner(), command));
    // Stored before invoke, so a cancelCardRead made while the exchange runs already finds this
    // command. A newer open replaces it, so only the latest one can be cancelled.
    setLastCmd(command);
    // shared_from_this gives the event maker a shared pointer to this module, so the module must
    // itself be owned by a shared_ptr when this runs.
    invoke(command, command->timeout + kExtraWait, listener,
           std::make_shared<NVOpenCardReaderEventMaker>(shared_from_this()));
}

void NVMXCardReader::openCardReaderWithCardReaderModuleTypes(const std::vector<std::int32_t>& types,
                                                             std::int32_t timeout, const ListenerPtr& listener) {
    openAsync(std::make_shared<NVCmdOpenCardReader>(types, timeout), listener);
}

void NVMXCardReader::openCardReaderWithCardReaderModuleTypes(const std::vector<std::int32_t>& types,
                                                             std::string_view screenShow, std::int32_t timeout,
                                                             const ListenerPtr& listener) {
    openAsync(std::make_shared<NVCmdOpenCardReaderWithScreenShow>(types, timeout, screenShow), listener);
}

void NVMXCardReader::cancelCardRead() {
    CommandPtr command;
    {
        std::lock_guard lock(mutex_);
        // The command is taken out under the lock and the field left empty, so a second cancel, or
        // one with no open started, finds nothing to abort.
        command = std::move(lastCmd_);
        lastCmd_.reset();
    }
    // abort runs after the lock is released, so anything it reaches that takes this mutex does not
    // block on it. A command that is not abortable is dropped without effect.
    if (auto abortable = std::dynamic_pointer_cast<NVAbortableDeviceCommand>(command)) abortable->abort();
}

void NVMXCardReader::closeCardReader() { (void)invoke(std::make_shared<NVCmdCloseCardReader>()); }

std::shared_ptr<NVMX11SwipeResult> NVMXCardReader::openCardReader(const std::vector<std::int32_t>& types,
                                                                  const std::vector<std::int32_t>& readModels,
                                                                  std::uint8_t panType,
                                                                  std::string_view encryptAlgorithm,
                                                                  const NVWorkingKey& wk, Bytes time, Bytes random,
                                                                  Bytes appendData, std::int32_t timeout) {
    auto command =
        std::make_shared<NVMX11CmdOpenAndReadSimposResult>(types, timeout, readModels, panType, encryptAlgorithm, wk,
                                                           std::move(time), std::move(random), std::move(appendData));
    // Cleared first, so on any failure below it stays none.
    setLastReaderTypes(std::nullopt);
    ErrorPtr error;
    ResponsePtr response = invoke(command, command->timeout + kExtraWait, &error);
    auto answer = std::dynamic_pointer_cast<NVMX11CmdOpenAndReadSimposResultResponse>(response);
    if (!answer) {
        // The response's own error wins over the exchange error. A time-out from either source
        // gives the time-out result; any other cause gives the failed result.
        ErrorPtr cause = response && response->exceptionError() ? response->exceptionError() : error;
        return std::make_shared<NVMX11SwipeResult>(isKindOf<NVProcessTimeoutError>(cause) ? kSwipeResultTimeout
                                                                                          : kSwipeResultFailed);
    }
    // Set before the result type is checked, so a non-data answer still records its reader kinds.
    setLastReaderTypes(answer->moduleTypes());
    // Any result type but data carries no card fields, only the type.
    if (answer->rsltType() != kSwipeResultData) return std::make_shared<NVMX11SwipeResult>(answer->rsltType());
    auto result = std::make_shared<NVMX11SwipeResult>(
        std::nullopt, std::nullopt, answer->firstTrackData, answer->secondTrackData, answer->thirdTrackData,
        std::nullopt, answer->validDate(), answer->serviceCode(), answer->ksn, answer->extInfo);
    // The account and reader kinds are not constructor arguments, so they are set afterwards.
    result->setAcctId(answer->account);
    result->setModuleTypes(answer->moduleTypes());
    return result;
}

std::optional<std::vector<std::int32_t>> NVMXCardReader::lastReaderTypes() const {
    std::lock_guard lock(mutex_);
    // Returns a copy taken under the lock, not a reference to the field.
    return lastReaderTypes_;
}

void NVMXCardReader::setLastReaderTypes(std::optional<std::vector<std::int32_t>> types) {
    std::lock_guard lock(mutex_);
    lastReaderTypes_ = std::move(types);
}

CommandPtr NVMXCardReader::lastCmd() const {
    std::lock_guard lock(mutex_);
    return lastCmd_;
}

void NVMXCardReader::setLastCmd(CommandPtr command) {
    std::lock_guard lock(mutex_);
    lastCmd_ = std::move(command);
}

}  // namespace mx
