/*
 * Serializes numbers as fixed-width big-endian integers through NVISOUtils, using the width len_
 * set at construction.
 */
#include "sdk/mx/model/NVIntegerSerializer.h"

#include "sdk/mx/model/NVISOUtils.h"

namespace mx {

std::optional<Bytes> NVIntegerSerializer::pack(const Value& value) const {
    const auto* n = std::get_if<std::int64_t>(&value);
    if (n == nullptr) return std::nullopt;
    // The 64-bit number is first cut to signed 32 bits, so only values in that range survive
    // unchanged.
    return NVISOUtils::packIntToBytes(static_cast<std::int32_t>(*n), len_, true);
}

Value NVIntegerSerializer::unpack(ByteView input, std::size_t offset, std::size_t length) const {
    // A negative width, a field of another length or a slice past the input gives no value.
    if (len_ < 0 || length != static_cast<std::size_t>(len_) || !holds(input, offset, length)) {
        return std::monostate{};
    }
    // Widths above 4 return -1 without reading.
    if (len_ > 4) return std::int64_t{-1};
    return std::int64_t{NVISOUtils::unPackIntFromBytes(input.subspan(offset, length), 0, len_, true)};
}

}  // namespace mx
