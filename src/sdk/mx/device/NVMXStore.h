// The record-store module, registered under type 15.
#pragma once

#include "sdk/mx/device/NVAbstractModule.h"

namespace mx {

class NVMXStore : public NVAbstractModule {
  public:
    using NVAbstractModule::NVAbstractModule;
    bool isStandardModule() const override { return true; }
    std::int32_t standardModuleType() const override { return kModuleStore; }
};

}  // namespace mx
