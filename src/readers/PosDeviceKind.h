// The reader kinds. Each kind is one bit, so a set of allowed kinds is an integer mask; the
// server gives that set as a text of '0' and '1' characters, most significant first.
#pragma once

#include <string_view>

namespace readers {

enum PosDeviceKind : int {
    PosDeviceKindAudioIC = 1,        // Itavo audio IC reader (terminal type 5, version "vAC")
    PosDeviceKindBluetooth = 2,      // Itavo BLE reader
    PosDeviceKindAudioICBoard = 4,   // Itavo audio IC reader, other types and versions
    PosDeviceKindAudioMini = 8,      // Itavo mini audio reader
    PosDeviceKindNolvarAudio = 16,   // Nolvar MX-series audio reader
    PosDeviceKindAudioPrinter = 32,  // Itavo audio reader with printer
    PosDeviceKindUnknown = -1,       // no reader, or identification failed
    PosDeviceKindNoDefault = -99,    // "defDeviceType": no remembered kind
};

// The mask of an allowed-kinds text: for each character c, mask = mask × 2 + (c − '0')
// ("111101" gives 61, "000010" gives 2, "" gives 0). Computed in unsigned 32-bit arithmetic,
// so an over-long text wraps instead of overflowing.
int deviceWithString(std::string_view text);

}  // namespace readers
