// The settings of PIN entry on the reader during an EMV transaction: the EMV module holds one,
// and every transaction context built on its device carries them as the online-PIN block (DF74).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sdk/mx/device/NVWorkingKey.h"

namespace mx {

class NVOnlinePinConfig {
  public:
    // The key the reader encrypts the PIN with; without one no online-PIN block is built.
    std::optional<NVWorkingKey> workingKey;
    std::int32_t pinManageType = 0;   // an NVPinManageTypeSerializer value (0 to 2)
    std::int32_t inputMaxLen = 0;     // the most PIN digits the reader takes
    std::optional<Bytes> pinPadding;  // 10 bytes; empty or absent means ten zero bytes
    bool isEnterEnabled = false;      // whether the enter key ends the entry
    std::int32_t timeout = -1;        // the key time-out in seconds (0 to 255); -1 sends FF
    std::optional<std::string> displayContent;
};

}  // namespace mx
