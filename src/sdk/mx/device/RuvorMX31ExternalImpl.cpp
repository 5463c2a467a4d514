/*
 * Carries out the keypad inputs, the card read and the MAC of the external reader mode.
 * readAmtWithDispType and readNumberWithDispType both pass through input, which builds one B104
 * command, stores it in running_ before sending it, and wraps the caller's event maker so the
 * command is dropped from running_ once its answer becomes an event; cancelLastInput aborts
 * whatever running_ still holds. Tags go through transferBytesWithTagInt both where values are
 * saved (input, readTrackWithReadModel) and where calcMac names them through
 * transferBytesWithTlvDictionary, so one tag number yields the same bytes in each place. Some
 * failures push a reason onto the shared error stack.
 */
#include "sdk/mx/device/RuvorMX31ExternalImpl.h"

#include "sdk/mx/device/CryptoCommands.h"
#include "sdk/mx/device/EncryptedReadCommands.h"
#include "sdk/mx/device/NVAbstractDevice.h"
#include "sdk/mx/device/TrackEncryption.h"
#include "sdk/mx/event/DeviceEvents.h"
#include "sdk/mx/model/NVExceptionErrorStack.h"
#include "sdk/mx/model/NVISOUtils.h"

namespace mx {

namespace {

// Builds an Event from a B104 answer, with the member pointer `value` choosing amountData or
// numberData, so one routine serves both event makers. A missing answer, or one of another type,
// becomes a failure that carries the response's exception error when there is one and a plain
// cancelled event otherwise. An answer with keyCode KEYCODE_CANCEL is also a cancelled event. Only
// the remaining answers carry a typed value.
template <class Event>
EventPtr savedInputEvent(const ResponsePtr& response, Decimal (NVCmdInputDataAndSaveInDeviceResponse::*value)() const) {
    auto input = std::dynamic_pointer_cast<NVCmdInputDataAndSaveInDeviceResponse>(response);
    if (!input) {
        // A time-out, lost link or reader refusal is a failure with its error; a cancel is a cancel.
        if (response && response->exceptionError()) return std::make_shared<Event>(response->exceptionError());
        return std::make_shared<Event>();
    }
    // The cancel key is checked before the value is read, so a cancelled answer never reports
    // whatever amount or number field it holds.
    if (input->keyCode == KEYCODE_CANCEL) return std::make_shared<Event>();
    return std::make_shared<Event>(KeyboardResult(((*input).*value)()));
}

}  // namespace

// Reads amountData, so the typed value becomes an amount event; the number maker below differs
// only in the getter and the event type.
EventPtr RuvorKeyBoardInputDecimalEventMaker::makeEvent(const ResponsePtr& response) {
    return savedInputEvent<NVKeyBoardInputAmountDecimalEvent>(response,
                                                              &NVCmdInputDataAndSaveInDeviceResponse::amountData);
}

EventPtr RuvorKeyBoardInputNumberEventMaker::makeEvent(const ResponsePtr& response) {
    return savedInputEvent<NVKeyBoardInputNumberEvent>(response, &NVCmdInputDataAndSaveInDeviceResponse::numberData);
}

// Picks the shortest big-endian form by range. 0x100 is above 0xFF, so it becomes two bytes, 01
// 00. 0x1F2F3F becomes three bytes, 1F 2F 3F. Zero and negative tags give none without pushing a
// reason; only values above 0xFFFFFF push one.
std::optional<Bytes> RuvorMX31ExternalImpl::transferBytesWithTagInt(std::int32_t tag) {
    if (tag <= 0) return std::nullopt;
    if (tag <= 0xFF) return Bytes{static_cast<std::uint8_t>(tag)};
    if (tag <= 0xFFFF) return Bytes{static_cast<std::uint8_t>(tag >> 8), static_cast<std::uint8_t>(tag)};
    if (tag <= 0xFFFFFF) {
        return Bytes{static_cast<std::uint8_t>(tag >> 16), static_cast<std::uint8_t>(tag >> 8),
                     static_cast<std::uint8_t>(tag)};
    }
    NVExceptionErrorStack::sharedInstance().pushReason("tag of number:" + std::to_string(tag) + ",is to big.");
    return std::nullopt;
}

Bytes RuvorMX31ExternalImpl::transferBytesWithTlvDictionary(
    const std::map<std::int32_t, std::vector<std::int32_t>>& tagLists) {
    // Each entry names its tag with the very bytes the tag was saved under (transferBytesWithTagInt),
    // so a tag holding a 00 or FF byte (DF00) is found: a TLV tag would drop those bytes.
    Bytes out;
    // std::map visits its keys in ascending order, so the entries come out sorted by tag number
    // whatever order the caller filled the map in. An empty map gives empty bytes.
    for (const auto& [tag, numbers] : tagLists) {
        // A list that does not hold exactly two numbers is skipped silently, and so is a tag that
        // transferBytesWithTagInt refuses; the output can therefore hold fewer entries than the
        // map.
        if (numbers.size() != 2) continue;
        auto tagBytes = transferBytesWithTagInt(tag);
        if (!tagBytes) continue;
        out.insert(out.end(), tagBytes->begin(), tagBytes->end());
        // Each number keeps only its low two bytes. Tag 0xDF01 with {1, 0x12345} traces to DF 01
        // 04 00 01 23 45.
        const Bytes value{static_cast<std::uint8_t>(numbers[0] >> 8), static_cast<std::uint8_t>(numbers[0]),
                          static_cast<std::uint8_t>(numbers[1] >> 8), static_cast<std::uint8_t>(numbers[1])};
        // The length byte is 4 every time, because value is always built from four bytes.
        out.push_back(static_cast<std::uint8_t>(value.size()));
        out.insert(out.end(), value.begin(), value.end());
    }
    return out;
}

void RuvorMX31ExternalImpl::input(std::int32_t mode, std::int32_t dispType, const std::string& title,
                                  const std::string& content, std::int32_t minLength, std::int32_t maxLength,
                                  std::int32_t timeout, const ListenerPtr& listener, std::int32_t saveTag,
                                  std::shared_ptr<NVEventMaker> maker) {
    // The save tag is converted here, so a tag of 0 or less gives the command no tag bytes.
    auto command = std::make_shared<NVCmdInputDataAndSaveInDevice>(timeout, mode, minLength, maxLength, dispType, title,
                                                                   content, transferBytesWithTagInt(saveTag));
    // A dead device sends nothing: no input to keep for a cancel.
    if (!owner() || !owner()->isAlive()) return;
    // A cancel of the input reaches the reader (1D08) while the reader still runs this input.
    command->setOutAbortController(std::make_shared<NVDeviceAbortController>(owner(), command));
    // The command is stored before invoke, so a cancel that comes while the exchange is starting
    // still finds it. The EndingInputMaker holds running_ and the command only weakly. It drops
    // the command when the answer is turned into an event, then hands the answer to the caller's
    // maker.
    running_->start(command);
    // hostWait combines the input's own timeout with kHostMargin for the host's wait on this
    // exchange.
    invoke(command, hostWait(timeout, kHostMargin), listener,
           std::make_shared<EndingInputMaker<NVCmdInputDataAndSaveInDevice>>(running_, command, std::move(maker)));
}

void RuvorMX31ExternalImpl::readAmtWithDispType(std::int32_t dispType, const std::string& title,
                                                const std::string& content, std::int32_t minLength,
                                                std::int32_t maxLength, std::int32_t timeout,
                                                const ListenerPtr& listener, std::int32_t saveTag) {
    // Amount mode is paired with the decimal event maker; readNumberWithDispType differs only in
    // the mode and the maker.
    input(INPUTDATA_FORMAT_AMOUNT, dispType, title, content, minLength, maxLength, timeout, listener, saveTag,
          std::make_shared<RuvorKeyBoardInputDecimalEventMaker>());
}

void RuvorMX31ExternalImpl::readNumberWithDispType(std::int32_t dispType, const std::string& title,
                                                   const std::string& content, std::int32_t minLength,
                                                   std::int32_t maxLength, std::int32_t timeout,
                                                   const ListenerPtr& listener, std::int32_t saveTag) {
    input(INPUTDATA_FORMAT_NUMBER, dispType, title, content, minLength, maxLength, timeout, listener, saveTag,
          std::make_shared<RuvorKeyBoardInputNumberEventMaker>());
}

std::shared_ptr<NVSwipeResult> RuvorMX31ExternalImpl::readTrackWithReadModel(
    const std::vector<std::int32_t>& readModels, const std::optional<Bytes>& acctMask, std::int32_t securitPaddingType,
    const NVWorkingKey& wk, const std::string& encryptAlgorithm, const std::optional<Bytes>& seed,
    const std::optional<std::string>& flowId, std::int32_t acctTag, std::int32_t firstTrackTag,
    std::int32_t secondTrackTag, std::int32_t thirdTrackTag) {
    // The flow id travels as the bytes its hexadecimal text names; other text is refused, not
    // sent as zeros.
    if (flowId && !NVISOUtils::hexStr2Data(*flowId)) {
        NVExceptionErrorStack::sharedInstance().pushReason("IllegalArgumentException:flowId is not hexadecimal!" +
                                                           *flowId);
        return nullptr;
    }
    // Each of the four tags is converted on its own, so any one of them can go empty while the
    // others are still sent.
    auto account = transferBytesWithTagInt(acctTag);
    auto first = transferBytesWithTagInt(firstTrackTag);
    auto second = transferBytesWithTagInt(secondTrackTag);
    auto third = transferBytesWithTagInt(thirdTrackTag);
    auto command = std::make_shared<NVCmdReadSimposResultAndSave>(
        readModels, acctMask, securitPaddingType, wk, seed, flowId, encryptAlgorithm, std::move(account),
        std::move(first), std::move(second), std::move(third));
    // Waits for up to kTrackReadSeconds. No answer and an answer of another type both end in the
    // same null result.
    auto answer = std::dynamic_pointer_cast<NVCmdReadSimposResultAndSaveResponse>(invoke(command, kTrackReadSeconds));
    if (!answer) {
        NVExceptionErrorStack::sharedInstance().pushReason("response is null!");
        return nullptr;
    }
    // A non-zero rsltType gives a result that holds only that status, with no account and no
    // tracks.
    if (answer->rsltType != 0) return std::make_shared<NVSwipeResult>(answer->rsltType);
    // With this algorithm the six-argument result gets secondTrackData as its last argument, and
    // no separate first, second or third track.
    if (encryptAlgorithm == NVTrackEncryptAlgorithm_BY_RUVOR_MODEL) {
        return std::make_shared<NVSwipeResult>(answer->accountInfo(), answer->readModels(), std::nullopt, std::nullopt,
                                               std::nullopt, answer->secondTrackData);
    }
    return std::make_shared<NVSwipeResult>(answer->accountInfo(), answer->readModels(), answer->firstTrackData,
                                           answer->secondTrackData, answer->thirdTrackData);
}

std::optional<Bytes> RuvorMX31ExternalImpl::calcMac(const NVWorkingKey& wk, const Bytes& input,
                                                    std::int32_t macAlgorithm,
                                                    const std::map<std::int32_t, std::vector<std::int32_t>>& tagLists) {
    // The tag list becomes the same tag bytes that saved the values. acceptedMacAnswer decides
    // which answers count; when it gives none the MAC is none, otherwise mac is returned as it
    // came.
    auto answer = acceptedMacAnswer(invoke(
        std::make_shared<NVCmdCalMacDataFromPos>(wk, macAlgorithm, input, transferBytesWithTlvDictionary(tagLists))));
    if (!answer) return std::nullopt;
    return answer->mac;
}

// These three delegate to the shared running_ slot, so the module and the event makers see the
// same command through its lock.
std::shared_ptr<NVCmdInputDataAndSaveInDevice> RuvorMX31ExternalImpl::lastInputCmd() const { return running_->get(); }

// Drops the command only if it is still the one held, so an input started since is left in place.
void RuvorMX31ExternalImpl::forgetInput(const std::shared_ptr<NVCmdInputDataAndSaveInDevice>& command) {
    running_->forget(command);
}

// A second cancel, or one after the input has ended, finds the slot empty and sends nothing.
void RuvorMX31ExternalImpl::cancelLastInput() { running_->cancel(); }

}  // namespace mx
