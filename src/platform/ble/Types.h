// Values shared by the central's objects and the simulated radio: states, characteristic
// properties, write types, errors and advertisement data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ble/Uuid.h"

namespace platform::ble {

// The central's view of the radio; numbered as the phone numbers them.
enum class ManagerState : int {
    unknown = 0,  // not yet reported
    resetting = 1,
    unsupported = 2,
    unauthorized = 3,
    poweredOff = 4,
    poweredOn = 5,
};
const char* managerStateName(ManagerState state);

enum class PeripheralState : int { disconnected = 0, connecting = 1, connected = 2, disconnecting = 3 };

// Characteristic property bits (Bluetooth Core Specification, Vol 3 Part G 3.3.1.1).
enum CharacteristicProperties : std::uint8_t {
    kPropertyBroadcast = 0x01,
    kPropertyRead = 0x02,
    kPropertyWriteWithoutResponse = 0x04,
    kPropertyWrite = 0x08,
    kPropertyNotify = 0x10,
    kPropertyIndicate = 0x20,
};

enum class WriteType : int { withResponse = 0, withoutResponse = 1 };

// An error of a Bluetooth operation, as its callback receives it.
struct Error {
    int code = 0;
    std::string description;
    std::string failureReason;
    std::string recoverySuggestion;
};

// Codes of a link that ended without being cancelled by the central.
enum DisconnectCode : int {
    kDisconnectUnknown = 0,
    kDisconnectConnectionTimeout = 6,
    kDisconnectPeripheralDisconnected = 7,
    kDisconnectConnectionFailed = 10,
    kDisconnectPeerRemovedPairingInformation = 14,
};
// The error a disconnect with `code` reports (its description names the reason).
Error disconnectError(int code);

// Attribute protocol error codes a peripheral may answer a read or write with
// (Bluetooth Core Specification, Vol 3 Part F 3.4.1.1).
enum AttributeError : int {
    kAttributeReadNotPermitted = 0x02,
    kAttributeWriteNotPermitted = 0x03,
    kAttributeRequestNotSupported = 0x06,
    kAttributeUnlikelyError = 0x0E,
};
Error attributeError(int code);

// What a scan reports of one advertisement.
struct AdvertisementData {
    std::optional<std::string> localName;  // the advertised name; none when the device sends none
    std::vector<Uuid> serviceUUIDs;
};

struct ScanOptions {
    // Report every advertisement, not only the first of each peripheral in a scan.
    bool allowDuplicates = false;
    // Alert the user when a connected peripheral disconnects while the application is not in
    // front (a system alert: nothing the application sees).
    bool notifyOnDisconnection = false;
};

}  // namespace platform::ble
