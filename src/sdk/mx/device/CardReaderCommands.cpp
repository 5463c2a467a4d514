/*
 * Turns caller values into card-reader command fields: reader kinds become a one-byte mask, a
 * time-out becomes one byte, screen text becomes GB18030 bytes, and hex text becomes raw bytes.
 * Bad input is pushed onto the shared error stack, and the command keeps whatever was valid.
 */
#include "sdk/mx/device/CardReaderCommands.h"

#include <algorithm>

#include "sdk/mx/model/NVExceptionErrorStack.h"
#include "sdk/mx/model/NVISOUtils.h"
#include "sdk/mx/model/NVStringSerializer.h"

namespace mx {

std::vector<std::int32_t> NVCmdOpenCardReaderResponse::moduleTypes() const {
    // Bits are tested in order, so a mask of 0x03 yields [4] alone.
    if (modelMask & 0x01) return {kReaderKindSwiper};
    if (modelMask & 0x02) return {kReaderKindContactIC};
    if (modelMask & 0x04) return {kReaderKindContactless};
    return {};
}

NVCmdOpenCardReader::NVCmdOpenCardReader(const std::vector<std::int32_t>& moduleTypes, std::int32_t timeout)
    : timeout(std::clamp(timeout, 1, 255)) {
    auto& stack = NVExceptionErrorStack::sharedInstance();
    if (!isSupportedTimeout(timeout)) stack.pushReason("IllegalArgumentException: not supported timeout!");
    for (std::int32_t kind : moduleTypes) {
        if (kind == kReaderKindSwiper) {
            modelMask |= 0x01;
        } else if (kind == kReaderKindContactIC) {
            modelMask |= 0x02;
        } else {
            stack.pushReason("IllegalArgumentException: not supported operation!");
        }
    }
}

bool NVCmdOpenCardReader::isSupportedTimeout(std::int32_t timeout) {
    if (timeout >= 1 && timeout <= 255) return true;
    // So 1000 to 255999 pass, while 300 fails because 300/1000 is 0.
    return timeout >= 256 && timeout / 1000 >= 1 && timeout / 1000 <= 255;
}

NVCmdOpenCardReaderWithScreenShow::NVCmdOpenCardReaderWithScreenShow(const std::vector<std::int32_t>& moduleTypes,
                                                                     std::int32_t timeout,
                                                                     std::string_view screenShow) {
    // A local open command computes the mask and the time-out, pushing its errors before the text
    // is checked.
    NVCmdOpenCardReader base(moduleTypes, timeout);
    modelMask = base.modelMask;
    this->timeout = base.timeout;
    if (screenShow.empty()) return;
    auto bytes = NVGBKStringSerializer::instance().pack(std::string(screenShow));
    if (!bytes) {
        NVExceptionErrorStack::sharedInstance().pushReason(
            "UnsupportedEncodingException:failed to getBytes!the text cannot be written in GB18030");
        return;
    }
    this->screenShow = std::move(*bytes);
}

NVCmdComCardReader::NVCmdComCardReader(std::uint8_t cardType, std::string_view hexCmd)
    : cardType(cardType), hexCmdData(NVISOUtils::hexStr2Data(hexCmd)) {}

}  // namespace mx
