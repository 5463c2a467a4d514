// The listeners of the BLE reader session: `CommunicationCallBack` hears every report of a
// link and its commands, `DeviceSearchListener` the readers a search finds. Every operation
// has an empty default. Reports arrive on the session's background threads, except those
// the session re-posts to the main thread (key serial numbers, decoded card reads, the end
// of a CA key update) and the search results, which arrive on the main thread.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sdk/itavo/SwiperResult.h"

namespace platform::ble {
class Peripheral;
}

namespace itavo {

class CommunicationCallBack {
  public:
    virtual ~CommunicationCallBack() = default;

    // The reader waits for a card (status 80).
    virtual void onWaitingForCardSwipe() {}
    // EMV processing waits for the cardholder (status 84).
    virtual void EmvOperationWaitiing() {}
    virtual void onWaitingForCardPin() {}
    // The answer to 09 23: result, script result and data (hex texts).
    virtual void onICResponse(int result, const std::string& resScript, const std::string& data) {}
    // The answer to 09 22 outside a CA key update: the data as hex, or "-1" / "-2".
    virtual void onLoadParam(const std::string& param) {}
    // The answer to 09 1B: the kind byte's two hex digits read as a decimal number.
    virtual void onDeviceKind(int kind) {}
    // `result` is none for failures (−3 time-out, −4 print text too long); it lives only
    // for the duration of the call.
    virtual void dataArrive(SwiperResult* result, int status) {}
    virtual void onTimeout() {}
    // Link and frame errors: 14 the radio was switched off, −1 a broken answer frame, or the
    // code and description of a lost link.
    virtual void onError(int code, const std::string& msg) {}
    // A link that was up has been closed.
    virtual void closeOk() {}
    virtual void onGetKsnCompleted(const std::string& ksn) {}
    virtual void onGetKsnAndVersionCompleted(const std::vector<std::string>& ksnAndVersion) {}
    // A decoded card read. Texts are lower-case hex unless named otherwise.
    virtual void onDecodeCompleted(const std::string& formatID, const std::string& ksn, const std::string& encTracks,
                                   int track1Length, int track2Length, int track3Length,
                                   const std::string& randomNumber, const std::string& cardNumber,
                                   const std::string& pan, const std::string& expiryDate,
                                   const std::string& cardHolderName, const std::string& mac,
                                   const std::string& qtPlayReadBuf, int cardType, const std::string& cardserial,
                                   const std::string& emvDataInfo, const std::string& cvmData) {}
    // Optional: the end of a CA key update. Returns false when the listener does not take it.
    virtual bool didfinishICUpdate() { return false; }
};

class DeviceSearchListener {
  public:
    virtual ~DeviceSearchListener() = default;

    // A reader with an advertised name was found (once per reader and search).
    virtual void discoverOneDevice(const std::shared_ptr<platform::ble::Peripheral>& peripheral) {}
    // The search ended, also when nothing was found.
    virtual void discoverComplete() {}
    // The same reader as {identifier text: advertised name, "mainKey": identifier text}.
    virtual void discoverBLeDevice(const std::map<std::string, std::string>& device) {}
};

}  // namespace itavo
