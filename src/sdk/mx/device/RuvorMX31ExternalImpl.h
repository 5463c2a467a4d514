// The payment-company reader mode, registered as the external module "RUVOR_ME_EXTERNAL".
#pragma once

#include "sdk/mx/device/NVAbstractModule.h"

namespace mx {

class RuvorMX31ExternalImpl : public NVAbstractModule {
  public:
    using NVAbstractModule::NVAbstractModule;
    std::optional<std::string> exModuleType() const override { return "RUVOR_ME_EXTERNAL"; }
};

}  // namespace mx
