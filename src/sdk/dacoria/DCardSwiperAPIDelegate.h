// The listener of the Dacoria reader driver. Every method is optional; all of them are
// called on the main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sdk/dacoria/DCTypes.h"

namespace dacoria {

class DCardSwiperAPIDelegate {
  public:
    virtual ~DCardSwiperAPIDelegate() = default;

    // Bluetooth is switched off.
    virtual void dontStarBluetooth() {}
    // A scan found a peripheral with an identifier and a name (once per peripheral per scan).
    virtual void onFindBluetoothDevice(const PeripheralRef& peripheral) {}
    // The link is ready for requests.
    virtual void onDidConnectBluetoothDevice(const PeripheralRef& peripheral) {}
    virtual void onDisconnectBluetoothDevice(const PeripheralRef& peripheral) {}
    // A card-read command went to the reader; it comes before the read's answer.
    virtual void onDetectCard() {}
    // The reader is ready for a card to be swiped or inserted.
    virtual void onWaitingForCard() {}
    // The answer to getDeviceInfo: "terminalId" and "psamNo".
    virtual void DCEMVReturnDeviceInfo(const Dictionary& info) {}
    // An error (codes of DCErrorCode, 1 to 5); the message is always absent.
    virtual void onDCEMVError(std::int32_t code, const std::optional<std::string>& errorMessage) {}
    // The reader confirmed cancelTrade.
    virtual void onDCEMVPOSCancel() {}
    // The finished card dictionary of a card read.
    virtual void onDCEMVCardData(const Dictionary& cardData) {}
    // The battery level: 0 empty, 1 low, 2 good.
    virtual void DCEMVBatteryLow(std::int32_t level) {}
    // The card number of getCardNumber.
    virtual void onDCCardNumber(const std::string& cardNumber) {}
    virtual void onDidLoadMainKey(bool loaded) {}
    virtual void onDidUpdateKey(bool updated) {}
    virtual void onEncryptPinBlock(const std::string& pinBlock) {}
    virtual void onDidGetDeviceKsn(const Dictionary& ksn) {}
    virtual void onDidGetMac(const std::string& mac) {}
};

}  // namespace dacoria
