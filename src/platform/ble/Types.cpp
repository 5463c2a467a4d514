// Texts of the BLE states and errors.
#include "platform/ble/Types.h"

namespace platform::ble {

// Maps each state to its display text. A value cast into ManagerState that matches none of the six
// enumerators leaves the switch and gets "?".
const char* managerStateName(ManagerState state) {
    switch (state) {
        case ManagerState::unknown:
            return "unknown";
        case ManagerState::resetting:
            return "resetting";
        case ManagerState::unsupported:
            return "unsupported";
        case ManagerState::unauthorized:
            return "unauthorized";
        case ManagerState::poweredOff:
            return "powered off";
        case ManagerState::poweredOn:
            return "powered on";
    }
    return "?";
}

// The returned Error always keeps `code` as given and always has a description. Only the time-out
// and pairing-removed codes also carry a failure reason or recovery suggestion; the others leave
// those texts empty.
Error disconnectError(int code) {
    switch (code) {
        case kDisconnectUnknown:
            return {code, "unknown error", "", ""};
        case kDisconnectConnectionTimeout:
            return {code, "the connection timed out", "the peripheral went out of range or stopped answering",
                    "bring the peripheral closer and connect again"};
        case kDisconnectPeripheralDisconnected:
            return {code, "the peripheral disconnected", "", ""};
        case kDisconnectConnectionFailed:
            return {code, "the connection failed", "", ""};
        case kDisconnectPeerRemovedPairingInformation:
            return {code, "the peripheral removed its pairing information", "",
                    "forget the device in the Bluetooth settings and pair again"};
        // Any code outside DisconnectCode still yields an error. For example, code 3 gives "link
        // lost" with code 3 kept, so callers can still tell codes apart.
        default:
            return {code, "link lost", "", ""};
    }
}

// Only the three listed codes get a specific description. kAttributeUnlikelyError and every other
// code fall to the generic text, with their own code kept.
Error attributeError(int code) {
    switch (code) {
        case kAttributeReadNotPermitted:
            return {code, "reading is not permitted", "", ""};
        case kAttributeWriteNotPermitted:
            return {code, "writing is not permitted", "", ""};
        case kAttributeRequestNotSupported:
            return {code, "the request is not supported", "", ""};
        default:
            return {code, "the attribute request failed", "", ""};
    }
}

}  // namespace platform::ble
