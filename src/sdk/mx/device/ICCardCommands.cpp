/*
 * Maps the E101 answer's state bytes to slot and state numbers; positions and states out of range
 * become kUnknown.
 */
#include "sdk/mx/device/ICCardCommands.h"

namespace mx {

namespace {
constexpr std::uint32_t kUnknown = static_cast<std::uint32_t>(-1);
}

std::uint32_t NVCmdICCardTestResponse::slot(std::int32_t position) {
    return position >= 0 && position <= 5 ? static_cast<std::uint32_t>(position) : kUnknown;
}

std::uint32_t NVCmdICCardTestResponse::slotState(std::uint8_t state) { return state <= 2 ? state : kUnknown; }

std::map<std::uint32_t, std::uint32_t> NVCmdICCardTestResponse::iccardState() const {
    std::map<std::uint32_t, std::uint32_t> states;
    // With no body, the map is empty.
    if (!resp) return states;
    // Positions 6 and 7 both map to kUnknown, so eight bytes give at most seven entries, and byte
    // 7 wins.
    for (std::size_t i = 0; i < resp->size(); ++i) states[slot(static_cast<std::int32_t>(i))] = slotState((*resp)[i]);
    return states;
}

}  // namespace mx
