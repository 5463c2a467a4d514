/*
 * Turns each module response into the event its listener gets: a maker casts the response to its
 * command's answer class and, when the cast fails, hands off to otherwise(). The three keyboard
 * makers share keyboardEvent and differ only in how the typed characters become a KeyboardResult.
 * The card-reader maker also records the reported module kinds on its reader.
 */
#include "sdk/mx/device/EventMakers.h"

#include <string.h>

#include "sdk/mx/device/CardReaderCommands.h"
#include "sdk/mx/device/KeyboardCommands.h"
#include "sdk/mx/device/PinInputCommands.h"

namespace mx {

namespace {

// The event of a response that is not the command's own answer.
template <class Event>
EventPtr otherwise(const ResponsePtr& response) {
    // A null response, or one without an exception error, gives a default-constructed event.
    if (response && response->exceptionError()) return std::make_shared<Event>(response->exceptionError());
    return std::make_shared<Event>();
}

template <class Event>
EventPtr keyboardEvent(const ResponsePtr& response, KeyboardResult (*result)(const NVCmdInputDataResponse&)) {
    auto input = std::dynamic_pointer_cast<NVCmdInputDataResponse>(response);
    if (!input) return otherwise<Event>(response);
    // The cancel key gives a default event, and `result` is never called.
    if (input->keyCode == KEYCODE_CANCEL) return std::make_shared<Event>();
    return std::make_shared<Event>(result(*input));
}

}  // namespace

EventPtr NVPinInputEventMaker::makeEvent(const ResponsePtr& response) {
    auto pin = std::dynamic_pointer_cast<NVCmdStartStandardPinInputResponse>(response);
    if (!pin) return otherwise<NVPinInputFinishedEvent>(response);
    if (pin->returnKey == KEYCODE_CANCEL) return std::make_shared<NVPinInputFinishedEvent>();
    return std::make_shared<NVPinInputFinishedEvent>(pin->cypherLength, pin->encryptPinBlock, pin->ksn);
}

EventPtr NVKeyBoardInputStringEventMaker::makeEvent(const ResponsePtr& response) {
    return keyboardEvent<NVKeyBoardInputStringEvent>(response, [](const NVCmdInputDataResponse& r) {
        auto text = r.stringData();
        // No characters, or bytes that do not decode, give an empty KeyboardResult.
        if (!text) return KeyboardResult();
        KeyboardResult result(*text);
        // The text may be a password: the working copy goes, the event keeps (and wipes) its own.
        explicit_bzero(text->data(), text->size());
        return result;
    });
}

EventPtr NVKeyBoardInputAmountDecimalEventMaker::makeEvent(const ResponsePtr& response) {
    return keyboardEvent<NVKeyBoardInputAmountDecimalEvent>(
        response, [](const NVCmdInputDataResponse& r) { return KeyboardResult(r.amountData()); });
}

EventPtr NVKeyBoardInputNumberEventMaker::makeEvent(const ResponsePtr& response) {
    return keyboardEvent<NVKeyBoardInputNumberEvent>(
        response, [](const NVCmdInputDataResponse& r) { return KeyboardResult(r.numberData()); });
}

EventPtr NVOpenCardReaderEventMaker::makeEvent(const ResponsePtr& response) {
    auto open = std::dynamic_pointer_cast<NVCmdOpenCardReaderResponse>(response);
    if (!open) return otherwise<NVOpenCardReaderEvent>(response);
    auto kinds = open->moduleTypes();
    // Record before the move below, which empties `kinds`; with no reader, the kinds are still
    // reported.
    if (cardReader_) cardReader_->setLastReaderTypes(kinds);
    return std::make_shared<NVOpenCardReaderEvent>(std::move(kinds));
}

}  // namespace mx
