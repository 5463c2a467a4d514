// The number at the start of a text, read the way a scanner reads one: white space, an
// optional sign, then digits (a decimal may also have a fraction and an exponent); whatever
// follows is ignored. Replies, stored settings and reader answers all carry numbers as text.
#pragma once

#include <optional>
#include <string_view>

namespace platform::text {

// "42" → 42, " -7x" → −7, "007" → 7. Nothing when no digit follows the blanks and sign;
// values beyond the range of long long saturate at its ends.
std::optional<long long> leadingInteger(std::string_view text);

// "12.5" → 12.5, " 3e2 yuan" → 300, ".5" → 0.5. Plain decimal forms only ("inf", "nan"
// and hexadecimal floats give nothing), and nothing for a value beyond double's range.
std::optional<double> leadingDecimal(std::string_view text);

}  // namespace platform::text
