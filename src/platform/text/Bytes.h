// Byte strings as the platform passes them around.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace platform {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

}  // namespace platform
