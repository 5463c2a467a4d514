// The device events: the process events (a state and an error) raised by connections and made
// by the event makers, and the keyboard-aware notice.
#pragma once

#include <any>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "sdk/mx/event/NVDeviceEvent.h"
#include "sdk/mx/model/Bytes.h"
#include "sdk/mx/model/Value.h"

namespace mx {

class NVAbstractDeviceEvent : public NVDeviceEvent {
  public:
    std::string eventName() const override { return eventName_; }
    // Whole seconds since 1970 at creation.
    std::int64_t timestamp() const { return timestamp_; }

  protected:
    explicit NVAbstractDeviceEvent(std::string eventName);

  private:
    std::string eventName_;
    std::int64_t timestamp_;
};

// States of a process event.
enum NVProcessState : int {
    kNVProcessing = 0,
    kNVUserCanceled = 1,
    kNVSuccess = 2,
    kNVFailed = 3,
};

class NVAbstractProcessDeviceEvent : public NVAbstractDeviceEvent {
  public:
    NVAbstractProcessDeviceEvent(std::string eventName, bool isSuccess, ErrorPtr error)
        : NVAbstractProcessDeviceEvent(std::move(eventName), isSuccess ? kNVSuccess : kNVFailed, std::move(error)) {}
    NVAbstractProcessDeviceEvent(std::string eventName, int state, ErrorPtr error)
        : NVAbstractDeviceEvent(std::move(eventName)), state_(state), error_(std::move(error)) {}

    const ErrorPtr& error() const { return error_; }
    int state() const { return state_; }
    void setState(int state) { state_ = state; }
    bool isProcessing() const { return state_ == kNVProcessing; }
    bool isUserCanceled() const { return state_ == kNVUserCanceled; }
    bool isSuccess() const { return state_ == kNVSuccess; }
    bool isFailed() const { return state_ == kNVFailed; }

  private:
    int state_;
    ErrorPtr error_;
};

class NVConnectionCloseEvent : public NVAbstractProcessDeviceEvent {
  public:
    // Closed without an error (success) or because of one (failed).
    explicit NVConnectionCloseEvent(std::string eventName)
        : NVAbstractProcessDeviceEvent(std::move(eventName), kNVSuccess, nullptr) {}
    NVConnectionCloseEvent(std::string eventName, ErrorPtr error)
        : NVAbstractProcessDeviceEvent(std::move(eventName), kNVFailed, std::move(error)) {}
};

// The user-information key of the reader's launch data.
inline constexpr const char* kNVDeviceLaunchDataInfo = "NVDeviceLaunchDataInfo";

class NVDeviceLaunchEvent : public NVAbstractProcessDeviceEvent {
  public:
    using UserInfo = std::map<std::string, Bytes>;
    NVDeviceLaunchEvent(std::string eventName, UserInfo userInfo)
        : NVAbstractProcessDeviceEvent(std::move(eventName), kNVSuccess, nullptr), userInfo_(std::move(userInfo)) {}
    NVDeviceLaunchEvent(std::string eventName, ErrorPtr error)
        : NVAbstractProcessDeviceEvent(std::move(eventName), kNVFailed, std::move(error)) {}

    const UserInfo& userInfo() const { return userInfo_; }
    void setUserInfo(UserInfo userInfo) { userInfo_ = std::move(userInfo); }

  private:
    UserInfo userInfo_;
};

// A finished PIN entry, named EVENT_PININPUT_FINISH.
class NVPinInputFinishedEvent : public NVAbstractProcessDeviceEvent {
  public:
    // Cancelled by the user, no data.
    NVPinInputFinishedEvent();
    // Success with the PIN length, the encrypted PIN block and the key serial number.
    NVPinInputFinishedEvent(std::int32_t inputLen, std::optional<Bytes> encryptPin, std::optional<Bytes> ksn);
    // Success with the PIN block alone.
    explicit NVPinInputFinishedEvent(Bytes encryptPin);
    explicit NVPinInputFinishedEvent(ErrorPtr error);

    std::int32_t notifyStep() const { return 0; }
    std::int32_t inputLen() const { return inputLen_; }
    const std::optional<Bytes>& encrypPin() const { return encrypPin_; }
    const std::optional<Bytes>& ksn() const { return ksn_; }

  private:
    std::int32_t inputLen_ = 0;
    std::optional<Bytes> encrypPin_;
    std::optional<Bytes> ksn_;
};

// The reader kinds an open of the card reader opened, named EVENT_OPEN_CARDREADER_FINISH.
class NVOpenCardReaderEvent : public NVAbstractProcessDeviceEvent {
  public:
    NVOpenCardReaderEvent();
    explicit NVOpenCardReaderEvent(std::vector<std::int32_t> openedCardReaders);
    explicit NVOpenCardReaderEvent(ErrorPtr error);

    const std::vector<std::int32_t>& openedCardReaders() const { return openedCardReaders_; }

  private:
    std::vector<std::int32_t> openedCardReaders_;
};

// What a keypad input gives: nothing, its text, or its number.
using KeyboardResult = std::variant<std::monostate, std::string, Decimal>;

// A finished keypad input, named EVENT_KEYBOARD_READING_FINISH.
class NVKeyBoardReadingEvent : public NVAbstractProcessDeviceEvent {
  public:
    NVKeyBoardReadingEvent();
    explicit NVKeyBoardReadingEvent(KeyboardResult rslt);
    explicit NVKeyBoardReadingEvent(ErrorPtr error);
    // A text result (a password among them) is wiped when the event goes.
    ~NVKeyBoardReadingEvent() override;

    const KeyboardResult& rslt() const { return rslt_; }
    void setRslt(KeyboardResult rslt) { rslt_ = std::move(rslt); }

  private:
    KeyboardResult rslt_;
};

class NVKeyBoardInputStringEvent : public NVKeyBoardReadingEvent {
  public:
    using NVKeyBoardReadingEvent::NVKeyBoardReadingEvent;
    std::optional<std::string> string() const;
};

class NVKeyBoardInputAmountDecimalEvent : public NVKeyBoardReadingEvent {
  public:
    using NVKeyBoardReadingEvent::NVKeyBoardReadingEvent;
    std::optional<Decimal> amount() const;
};

class NVKeyBoardInputNumberEvent : public NVKeyBoardReadingEvent {
  public:
    using NVKeyBoardReadingEvent::NVKeyBoardReadingEvent;
    std::optional<Decimal> number() const;
};

// A finished scan, named EVENT_SCANNER_FINISH (nothing raises it).
class NVScannerFinishedEvent : public NVAbstractProcessDeviceEvent {
  public:
    NVScannerFinishedEvent();
    explicit NVScannerFinishedEvent(ErrorPtr error);
    static std::shared_ptr<NVScannerFinishedEvent> initWithResult(std::any result);

    const std::any& rslt() const { return rslt_; }
    void setRslt(std::any rslt) { rslt_ = std::move(rslt); }
    const std::any& scannerRslt() const { return rslt_; }

  private:
    std::any rslt_;
};

// The last keypad input noticed by a connection (nothing raises it).
class NVDeviceKeyboardAwareEvent : public NVAbstractDeviceEvent {
  public:
    NVDeviceKeyboardAwareEvent(std::string eventName, std::int32_t lastInput)
        : NVAbstractDeviceEvent(std::move(eventName)), lastInput_(lastInput) {}
    std::int32_t lastInput() const { return lastInput_; }

  private:
    std::int32_t lastInput_;
};

}  // namespace mx
