// The display module (type 0).
#pragma once

#include "sdk/mx/device/NVAbstractModule.h"

namespace mx {

class NVMXLCD : public NVAbstractModule {
  public:
    using NVAbstractModule::NVAbstractModule;
    bool isStandardModule() const override { return true; }
    std::int32_t standardModuleType() const override { return kModuleLCD; }
};

}  // namespace mx
