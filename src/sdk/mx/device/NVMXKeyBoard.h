// The keypad module (type 1).
#pragma once

#include "sdk/mx/device/NVAbstractModule.h"

namespace mx {

class NVMXKeyBoard : public NVAbstractModule {
  public:
    using NVAbstractModule::NVAbstractModule;
    bool isStandardModule() const override { return true; }
    std::int32_t standardModuleType() const override { return kModuleKeyBoard; }
};

}  // namespace mx
