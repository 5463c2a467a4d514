// The integer at the start of a driver text (leading blanks, a sign, then digits), as a
// 32-bit value; 0 when no digit follows.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "platform/text/LeadingNumber.h"

namespace dacoria {

inline std::int32_t intValue(std::string_view text) {
    return static_cast<std::int32_t>(
        std::clamp<long long>(platform::text::leadingInteger(text).value_or(0), INT32_MIN, INT32_MAX));
}

}  // namespace dacoria
