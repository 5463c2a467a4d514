// The EMV layer's member of the SDK error family: a failed EMV transfer (code -107).
#pragma once

#include "sdk/mx/model/NVExceptionError.h"

namespace mx {

inline constexpr ExceptionKind kNVEmvTransferException{"NVEmvTransferException", &kNVDeviceRTException};

class NVEmvTransferError
    : public NVExceptionErrorMember<NVEmvTransferError, NVDeviceRTError, kNVEmvTransferException, -107> {
    using NVExceptionErrorMember::NVExceptionErrorMember;
};

}  // namespace mx
