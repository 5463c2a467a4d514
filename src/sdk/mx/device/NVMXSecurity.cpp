#include "sdk/mx/device/NVMXSecurity.h"

namespace mx {

std::shared_ptr<NVDeviceInfo> NVMXSecurity::deviceInfo() {
    auto answer = std::dynamic_pointer_cast<NVCmdGetDeviceInfoResponse>(invoke(std::make_shared<NVCmdGetDeviceInfo>()));
    return answer ? answer->deviceInfo() : nullptr;
}

}  // namespace mx
