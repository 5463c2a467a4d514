// The EMV module (type 9): the reader-driven EMV transaction and its parameter downloads.
#pragma once

#include "sdk/mx/device/NVAbstractModule.h"

namespace mx {

class NVMXEmvModule : public NVAbstractModule {
  public:
    using NVAbstractModule::NVAbstractModule;
    bool isStandardModule() const override { return true; }
    std::int32_t standardModuleType() const override { return kModuleEmv; }
};

}  // namespace mx
