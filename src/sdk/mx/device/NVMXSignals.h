// The buzzer (type 12) and the indicator light (type 13) of the reader. The device registers
// neither; a caller makes them over a device. Neither operation reports anything: a dead device,
// a time-out, a reader error or a cancel all end silently.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/mx/device/NVAbstractModule.h"
#include "sdk/mx/model/NVColor.h"

namespace mx {

class NVMXBuzzer : public NVAbstractModule {
  public:
    using NVAbstractModule::NVAbstractModule;
    bool isStandardModule() const override { return true; }
    std::int32_t standardModuleType() const override { return kModuleBuzzer; }

    // Beeps and blocks until the answer or times × (pertime + interval) + 3 seconds.
    void callWithTimes(std::int32_t times, std::int32_t frequence, std::int32_t pertime, std::int32_t interval);
    // That wait in seconds (capped at the largest the link takes).
    static int waitSeconds(std::int32_t times, std::int32_t pertime, std::int32_t interval);
};

class NVMXLight : public NVAbstractModule {
  public:
    using NVAbstractModule::NVAbstractModule;
    bool isStandardModule() const override { return false; }
    std::int32_t standardModuleType() const override { return kModuleLight; }

    // None: the reader names no lights.
    std::vector<std::string> supportedLight() const { return {}; }
    // Flashes the light (the name is not sent). The colour must be one byte (an NVColor made
    // from one byte of data): a two-byte colour does not fit the field and nothing is sent.
    void operateLight(const std::string& light, std::int32_t times, const NVColor& color, std::int32_t interval);
};

}  // namespace mx
