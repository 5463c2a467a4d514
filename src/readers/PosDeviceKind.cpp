#include "readers/PosDeviceKind.h"

#include <cstdint>

namespace readers {

// Turns a '0'/'1' text into the allowed-kinds mask, with the first character most significant.
int deviceWithString(std::string_view text) {
    std::uint32_t mask = 0;
    for (char c : text) mask = mask * 2u + static_cast<std::uint32_t>(c - '0');
    return static_cast<int>(mask);
}

}  // namespace readers
