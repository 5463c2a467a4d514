// The reader's cancel-and-reset command (1D08): what the link sends when it cancels its pending
// requests, and the abort command of the abortable commands. It has no fields.
#pragma once

#include "sdk/mx/model/NVDeviceCommand.h"

namespace mx {

class NVCmdCancelAndResetResponse : public NVAbstractSuccessResponse {};

class NVCmdCancelAndReset : public Command<NVCmdCancelAndReset> {
  public:
    static constexpr CommandCode kCode{"1D08"};
    using Response = NVCmdCancelAndResetResponse;
};

}  // namespace mx
