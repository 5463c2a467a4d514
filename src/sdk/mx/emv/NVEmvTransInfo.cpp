/*
 * Reads the terminal application version bytes as a single big-endian number.
 */
#include "sdk/mx/emv/NVEmvTransInfo.h"

namespace mx {

std::int32_t NVEmvTransInfo::appVersionNumberTerminal() const {
    if (!appVersionNumberTerminalData) return 0;
    if (appVersionNumberTerminalData->size() > 4) return -1;
    std::uint32_t n = 0;
    // Each byte shifts the earlier ones up eight bits, so 00 30 becomes 0x30.
    for (std::uint8_t b : *appVersionNumberTerminalData) n = n << 8 | b;
    return static_cast<std::int32_t>(n);
}

}  // namespace mx
