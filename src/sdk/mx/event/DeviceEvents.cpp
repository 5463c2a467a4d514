/*
 * Builds the device events. Each concrete event hands its fixed name from NVEventConst and a state
 * to the process-event base, which stamps the creation time. The no-argument constructors record a
 * user cancel, the data-carrying ones a success, and the ErrorPtr ones a failure that keeps the
 * error. Keyboard events hold a variant that the typed subclasses read through resultAs. Scanner
 * results are attached after construction by initWithResult.
 */
#include "sdk/mx/event/DeviceEvents.h"

#include <string.h>

#include <chrono>

#include "platform/core/Clock.h"
#include "sdk/mx/event/NVEventConst.h"

namespace mx {

namespace {

// Copies out alternative T, or gives nullopt when the variant holds another one (monostate
// included), so a Decimal result read as a string gives nullopt.
template <class T>
std::optional<T> resultAs(const KeyboardResult& rslt) {
    if (const auto* v = std::get_if<T>(&rslt)) return *v;
    return std::nullopt;
}

}  // namespace

// duration_cast truncates toward zero, so 1.9 seconds past the epoch is stored as 1.
NVAbstractDeviceEvent::NVAbstractDeviceEvent(std::string eventName)
    : eventName_(std::move(eventName)),
      timestamp_(std::chrono::duration_cast<std::chrono::seconds>(platform::wallNow().time_since_epoch()).count()) {}

NVPinInputFinishedEvent::NVPinInputFinishedEvent()
    : NVAbstractProcessDeviceEvent(NVEventConst::EVENT_PININPUT_FINISH, kNVUserCanceled, nullptr) {}

// Only this constructor sets inputLen_; the others leave its default of 0.
NVPinInputFinishedEvent::NVPinInputFinishedEvent(std::int32_t inputLen, std::optional<Bytes> encryptPin,
                                                 std::optional<Bytes> ksn)
    : NVAbstractProcessDeviceEvent(NVEventConst::EVENT_PININPUT_FINISH, kNVSuccess, nullptr),
      inputLen_(inputLen),
      encrypPin_(std::move(encryptPin)),
      ksn_(std::move(ksn)) {}

// inputLen_ stays 0 and ksn_ stays empty here.
NVPinInputFinishedEvent::NVPinInputFinishedEvent(Bytes encryptPin)
    : NVAbstractProcessDeviceEvent(NVEventConst::EVENT_PININPUT_FINISH, kNVSuccess, nullptr),
      encrypPin_(std::move(encryptPin)) {}

NVPinInputFinishedEvent::NVPinInputFinishedEvent(ErrorPtr error)
    : NVAbstractProcessDeviceEvent(NVEventConst::EVENT_PININPUT_FINISH, kNVFailed, std::move(error)) {}

NVOpenCardReaderEvent::NVOpenCardReaderEvent()
    : NVAbstractProcessDeviceEvent(NVEventConst::EVENT_OPEN_CARDREADER_FINISH, kNVUserCanceled, nullptr) {}

NVOpenCardReaderEvent::NVOpenCardReaderEvent(std::vector<std::int32_t> openedCardReaders)
    : NVAbstractProcessDeviceEvent(NVEventConst::EVENT_OPEN_CARDREADER_FINISH, kNVSuccess, nullptr),
      openedCardReaders_(std::move(openedCardReaders)) {}

NVOpenCardReaderEvent::NVOpenCardReaderEvent(ErrorPtr error)
    : NVAbstractProcessDeviceEvent(NVEventConst::EVENT_OPEN_CARDREADER_FINISH, kNVFailed, std::move(error)) {}

NVKeyBoardReadingEvent::NVKeyBoardReadingEvent()
    : NVAbstractProcessDeviceEvent(NVEventConst::EVENT_KEYBOARD_READING_FINISH, kNVUserCanceled, nullptr) {}

NVKeyBoardReadingEvent::NVKeyBoardReadingEvent(KeyboardResult rslt)
    : NVAbstractProcessDeviceEvent(NVEventConst::EVENT_KEYBOARD_READING_FINISH, kNVSuccess, nullptr),
      rslt_(std::move(rslt)) {}

NVKeyBoardReadingEvent::NVKeyBoardReadingEvent(ErrorPtr error)
    : NVAbstractProcessDeviceEvent(NVEventConst::EVENT_KEYBOARD_READING_FINISH, kNVFailed, std::move(error)) {}

// Only a non-empty text alternative is wiped; Decimal and monostate results are left as they are.
// explicit_bzero is used because the compiler may not drop it as a dead store.
NVKeyBoardReadingEvent::~NVKeyBoardReadingEvent() {
    if (auto* text = std::get_if<std::string>(&rslt_); text != nullptr && !text->empty()) {
        explicit_bzero(text->data(), text->size());
    }
}

std::optional<std::string> NVKeyBoardInputStringEvent::string() const { return resultAs<std::string>(rslt()); }
// Both amount() and number() read the Decimal alternative, so a text result gives nullopt.
std::optional<Decimal> NVKeyBoardInputAmountDecimalEvent::amount() const { return resultAs<Decimal>(rslt()); }
std::optional<Decimal> NVKeyBoardInputNumberEvent::number() const { return resultAs<Decimal>(rslt()); }

NVScannerFinishedEvent::NVScannerFinishedEvent()
    : NVAbstractProcessDeviceEvent(NVEventConst::EVENT_SCANNER_FINISH, kNVUserCanceled, nullptr) {}

NVScannerFinishedEvent::NVScannerFinishedEvent(ErrorPtr error)
    : NVAbstractProcessDeviceEvent(NVEventConst::EVENT_SCANNER_FINISH, kNVFailed, std::move(error)) {}

// The default constructor starts in the user-canceled state; without setState the event would
// report a cancel even though it carries a result.
std::shared_ptr<NVScannerFinishedEvent> NVScannerFinishedEvent::initWithResult(std::any result) {
    auto event = std::make_shared<NVScannerFinishedEvent>();
    event->setState(kNVSuccess);
    event->setRslt(std::move(result));
    return event;
}

}  // namespace mx
