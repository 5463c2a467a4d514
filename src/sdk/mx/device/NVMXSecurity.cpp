/*
 * Each query sends one device-control command and casts the answer, and a failed cast gives none.
 * The three identification methods send nothing and return null.
 */
#include "sdk/mx/device/NVMXSecurity.h"

#include "sdk/mx/device/DeviceControlCommands.h"

namespace mx {

std::shared_ptr<NVDeviceInfo> NVMXSecurity::deviceInfo() {
    auto answer = std::dynamic_pointer_cast<NVCmdGetDeviceInfoResponse>(invoke(std::make_shared<NVCmdGetDeviceInfo>()));
    // No wait is passed, so the executor's default applies; the record comes from the answer's
    // deviceInfo().
    return answer ? answer->deviceInfo() : nullptr;
}

std::optional<Bytes> NVMXSecurity::securityRandom() {
    auto answer =
        std::dynamic_pointer_cast<NVCmdGetRandomNumberResponse>(invoke(std::make_shared<NVCmdGetRandomNumber>()));
    return answer ? answer->randomNumber : std::nullopt;
}

void NVMXSecurity::setCSN(const std::string& csn) { (void)invoke(std::make_shared<NVCmdSetCSN>(csn)); }

std::shared_ptr<void> NVMXSecurity::deviceIdentifyWithCertifiedModel(std::int32_t, const std::any&) { return nullptr; }

std::shared_ptr<void> NVMXSecurity::serverIdentifyWithCertifiedModel(std::int32_t, const std::any&) { return nullptr; }

std::shared_ptr<void> NVMXSecurity::updateIdentifySecurity(std::int32_t, const std::any&) { return nullptr; }

}  // namespace mx
