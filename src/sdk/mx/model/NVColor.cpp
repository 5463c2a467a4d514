/*
 * Builds wire colours from a 16-bit value or from 1 to 2 raw bytes, refusing anything else.
 */
#include "sdk/mx/model/NVColor.h"

#include "sdk/mx/model/NVExceptionError.h"

namespace mx {

namespace {
constexpr const char* kRefused = "not supported color value input!";
}

Result<NVColor> NVColor::initWithValue(std::int64_t value) {
    if (value < 0 || value > 0xFFFF) return NVExceptionError::errorWithReason(kRefused);
    // The high byte comes first and the low byte is kept by truncation: 0x001F → 00 1F.
    return NVColor(Bytes{static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
}

Result<NVColor> NVColor::initWithData(ByteView data) {
    // The bytes are copied, so the colour does not depend on the caller's view.
    if (data.empty() || data.size() > 2) return NVExceptionError::errorWithReason(kRefused);
    return NVColor(Bytes(data.begin(), data.end()));
}

}  // namespace mx
