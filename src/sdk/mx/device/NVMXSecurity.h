// The security module (type 7): the reader's device information record (F101).
#pragma once

#include <any>
#include <memory>
#include <optional>
#include <string>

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
    // Eight random bytes from the reader (F102), or none.
    std::optional<Bytes> securityRandom();
    // Writes the customer serial number (F104); the answer is not reported.
    void setCSN(const std::string& csn);
    // The identification requests are not offered by this reader: they send nothing and answer
    // none.
    std::shared_ptr<void> deviceIdentifyWithCertifiedModel(std::int32_t certifiedModel, const std::any& random);
    std::shared_ptr<void> serverIdentifyWithCertifiedModel(std::int32_t certifiedModel, const std::any& security);
    std::shared_ptr<void> updateIdentifySecurity(std::int32_t type, const std::any& pkData);
};

}  // namespace mx
