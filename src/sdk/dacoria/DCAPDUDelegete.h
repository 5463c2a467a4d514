// What the command layer reports to the driver's facade. Every method is required and runs
// on the main thread; the facade decides which of them reach its own delegate.
#pragma once

#include <cstdint>
#include <string>

#include "sdk/dacoria/DCTypes.h"

namespace dacoria {

class DCAPDUDelegete {
  public:
    virtual ~DCAPDUDelegete() = default;

    virtual void onFindBluetoothDevice(const PeripheralRef& peripheral) = 0;
    virtual void onDidConnectBluetoothDevice(const PeripheralRef& peripheral) = 0;
    virtual void onDisconnectBluetoothDevice(const PeripheralRef& peripheral) = 0;
    // No answer raises it.
    virtual void onDidGetDeviceKsn(const Dictionary& dictionary) = 0;
    // The answer to a plain device-information query: "terminalId" and "psamNo".
    virtual void DCEMVReturnDeviceInfo(const Dictionary& dictionary) = 0;
    // A card-read command is being built.
    virtual void onDetectCard() = 0;
    // The finished card dictionary.
    virtual void onDCEMVCardData(const Dictionary& dictionary) = 0;
    // The card number of a card-number-only read.
    virtual void onDidOnlyReturnCardNumber(const std::string& cardNumber) = 0;
    virtual void onEncryptPinBlock(const std::string& pinBlock) = 0;
    // No answer raises it.
    virtual void onReturnICNumberFromTrack(const std::string& cardNumber) = 0;
    // No answer raises it.
    virtual void onDidGetMac(const std::string& mac) = 0;
    // The reader confirmed the reset.
    virtual void onDidCancelCard() = 0;
    // The open-card-reader answer; key "1" holds the kind of card (1 magnetic stripe, 2 chip).
    virtual void onOpenCardReader(const Dictionary& dictionary) = 0;
    // The reader is ready: open the card reader next.
    virtual void onAfterOpenCardReader() = 0;
    // A device-information answer that starts a card read: test for a card next.
    virtual void onIfReadCard() = 0;
    // An error report: a code of DCErrorCode and a detail.
    virtual void onResponse(std::int32_t code, std::int32_t detail) = 0;
    // The battery reading.
    virtual void returnElectric(const std::string& reading) = 0;
    virtual void dontStarBluetooth() = 0;
    virtual void onWaitingForCard() = 0;
    virtual void onDidLoadMainKey(bool loaded) = 0;
    virtual void onDidUpdateKey(bool updated) = 0;
};

}  // namespace dacoria
