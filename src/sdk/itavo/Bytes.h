// Byte strings as the Itavo SDK passes them around.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace itavo {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

}  // namespace itavo
