// The QPBOC module (type 10): one contactless QPBOC run with a single command (1C08) carrying the
// amount, the processing code and the tags wanted back. The device does not register it; a
// caller makes one on a device.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/text/Decimal.h"
#include "sdk/mx/device/NVAbstractModule.h"
#include "sdk/mx/emv/NVEmvTransInfo.h"
#include "sdk/mx/emv/QpbocPackages.h"

namespace mx {

class NVMXQbocModule : public NVAbstractModule {
  public:
    using Decimal = platform::text::Decimal;

    using NVAbstractModule::NVAbstractModule;
    bool isStandardModule() const override { return true; }
    std::int32_t standardModuleType() const override { return kModuleQpboc; }

    // startQPBOCWithAmount:processCode:timeout: with processing code 0.
    std::shared_ptr<NVEmvTransInfo> startQPBOCWithAmount(const Decimal& amount, double timeout);
    // The reader's transaction data, or none (also for an answer without an execute result, its
    // text pushed). The time-out is truncated to whole seconds; below 1 the executor's default
    // wait applies. An amount that is not a number, negative or out of range sends nothing (its
    // text is pushed), as a run without an amount would charge nothing.
    std::shared_ptr<NVEmvTransInfo> startQPBOCWithAmount(const Decimal& amount, std::int32_t processCode,
                                                         double timeout);
    // The input of the last start.
    std::optional<NVQpbocInputInfo> context() const;

  private:
    // False (with its text pushed) for an amount the reader cannot take.
    bool initContext(std::int32_t processCode, const Decimal& amount);

    mutable std::mutex mutex_;
    std::optional<NVQpbocInputInfo> context_;
};

}  // namespace mx
