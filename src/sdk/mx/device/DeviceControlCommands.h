// Device-wide control commands (class byte 1D).
#pragma once

#include "sdk/mx/model/NVDeviceCommand.h"

namespace mx {

class NVCmdCancelAndResetResponse : public NVAbstractSuccessResponse {};

// Cancels whatever the reader is doing and resets it: the abort command of every abortable
// command, and what the link sends when it cancels its pending requests. No fields.
class NVCmdCancelAndReset : public Command<NVCmdCancelAndReset> {
  public:
    static constexpr CommandCode kCode{"1D08"};
    using Response = NVCmdCancelAndResetResponse;
};

}  // namespace mx
