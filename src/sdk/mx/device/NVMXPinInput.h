// The PIN-input module (type 2).
#pragma once

#include "sdk/mx/device/NVAbstractModule.h"

namespace mx {

class NVMXPinInput : public NVAbstractModule {
  public:
    using NVAbstractModule::NVAbstractModule;
    bool isStandardModule() const override { return true; }
    std::int32_t standardModuleType() const override { return kModulePinInput; }
};

}  // namespace mx
