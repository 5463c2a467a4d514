// The security module (type 7): the reader's device information record (F101).
#pragma once

#include <memory>

#include "sdk/mx/device/DeviceInfoCommands.h"
#include "sdk/mx/device/NVAbstractModule.h"

namespace mx {

class NVMXSecurity : public NVAbstractModule {
  public:
    using NVAbstractModule::NVAbstractModule;
    bool isStandardModule() const override { return true; }
    std::int32_t standardModuleType() const override { return kModuleSecurity; }

    // The F101 record (no time-out of its own), or none when the exchange fails.
    std::shared_ptr<NVDeviceInfo> deviceInfo();
};

}  // namespace mx
