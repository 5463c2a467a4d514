// The printer module (type 8).
#pragma once

#include "sdk/mx/device/NVAbstractModule.h"

namespace mx {

class NVMXPrinter : public NVAbstractModule {
  public:
    using NVAbstractModule::NVAbstractModule;
    bool isStandardModule() const override { return true; }
    std::int32_t standardModuleType() const override { return kModulePrinter; }
};

}  // namespace mx
