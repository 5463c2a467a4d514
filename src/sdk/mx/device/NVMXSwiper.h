// The magnetic-stripe swiper module (type 4).
#pragma once

#include "sdk/mx/device/NVAbstractModule.h"

namespace mx {

class NVMXSwiper : public NVAbstractModule {
  public:
    using NVAbstractModule::NVAbstractModule;
    bool isStandardModule() const override { return true; }
    std::int32_t standardModuleType() const override { return kModuleSwiper; }
};

}  // namespace mx
