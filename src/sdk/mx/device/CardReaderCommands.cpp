#include "sdk/mx/device/CardReaderCommands.h"

#include <cassert>

#include "sdk/mx/model/NVExceptionErrorStack.h"

namespace mx {

std::vector<std::int32_t> NVCmdOpenCardReaderResponse::moduleTypes() const {
    if (modelMask & 0x01) return {kReaderKindSwiper};
    if (modelMask & 0x02) return {kReaderKindContactIC};
    if (modelMask & 0x04) return {kReaderKindContactless};
    return {};
}

NVCmdOpenCardReader::NVCmdOpenCardReader(const std::vector<std::int32_t>& moduleTypes, std::int32_t timeout)
    : timeout(timeout) {
    assert(isSupportedTimeout(timeout) && "not supported timeout!");
    for (std::int32_t kind : moduleTypes) {
        if (kind == kReaderKindSwiper) {
            modelMask |= 0x01;
        } else if (kind == kReaderKindContactIC) {
            modelMask |= 0x02;
        } else {
            NVExceptionErrorStack::sharedInstance().pushReason("IllegalArgumentException: not supported operation!");
        }
    }
}

bool NVCmdOpenCardReader::isSupportedTimeout(std::int32_t timeout) {
    if (timeout >= 1 && timeout <= 255) return true;
    return timeout >= 256 && timeout / 1000 >= 1 && timeout / 1000 <= 255;
}

}  // namespace mx
