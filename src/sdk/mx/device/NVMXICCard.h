// The contact IC-card module (type 5; not registered by the device, made over one): the state of
// every slot, a slot's card type, powering a card on (its answer to reset) and off, and one APDU
// exchange. Each operation blocks its caller until the answer or the wait ends; results are none
// when no answer came.
//
// The reader's power-on and power-off share one code and body, so the reader cannot tell them
// apart: the module relies only on the power-on answer holding the answer to reset.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "sdk/mx/device/ICCardCommands.h"
#include "sdk/mx/device/NVAbstractModule.h"

namespace mx {

class NVMXICCard : public NVAbstractModule {
  public:
    // The host waits this much longer than the caller's APDU time-out.
    static constexpr int kHostMargin = 3;

    using NVAbstractModule::NVAbstractModule;
    bool isStandardModule() const override { return true; }
    std::int32_t standardModuleType() const override { return kModuleICCard; }

    // Note the order: the type, then the slot (the slot goes first on the wire).
    void setICCardType(std::int32_t type, std::int32_t slot);
    std::optional<std::map<std::uint32_t, std::uint32_t>> checkSlotState();
    std::optional<Bytes> powerOnWithSlot(std::int32_t slot, std::int32_t cardType);
    void powerOffWithSlot(std::int32_t slot, std::int32_t cardType);
    // The response APDU; the host waits the time-out's whole seconds plus 3 (the link's own
    // limit when that leaves nothing).
    std::optional<Bytes> callWithSlot(std::int32_t slot, std::int32_t cardType, const Bytes& req, double timeout);
};

}  // namespace mx
