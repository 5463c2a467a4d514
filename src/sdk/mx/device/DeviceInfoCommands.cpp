/*
 * Implements the capability-bit test that both device-information records share. It wraps each
 * decoded answer in its information object and formats the one-byte application version of the
 * 1101 record.
 */
#include "sdk/mx/device/DeviceInfoCommands.h"

#include "sdk/mx/model/NVISOUtils.h"

namespace mx {

// Index 1 shifts right by 7 to test 0x80, and index 8 shifts by 0 to test 0x01. Indexes outside 1
// to 8 answer false before any shift.
bool NVDeviceInfoProtocol::isSupportAtIndex(std::int32_t index) const {
    if (index < 1 || index > 8) return false;
    return ((static_cast<std::uint32_t>(capabilities()) >> (8 - index)) & 0x01) != 0;
}

// Copies this answer into a new shared const object, so the information object outlives the answer
// it came from.
std::shared_ptr<NVDeviceInfo> NVCmdGetDeviceInfoResponse::deviceInfo() const {
    return std::make_shared<NVDeviceInfo>(std::make_shared<const NVCmdGetDeviceInfoResponse>(*this));
}

std::shared_ptr<NVMX11DeviceInfo> NVMX11CmdGetDeviceInfoResponse::deviceInfo() const {
    return std::make_shared<NVMX11DeviceInfo>(std::make_shared<const NVMX11CmdGetDeviceInfoResponse>(*this));
}

std::optional<std::string> NVMX11DeviceInfo::appVer() const { return NVISOUtils::hexStringWithByte(resp_->appVersion); }

}  // namespace mx
