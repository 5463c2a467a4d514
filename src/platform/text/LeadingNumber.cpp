/*
 * Reads the number at a text's start. Both readers share skipBlanksAndSign, which strips blanks
 * and one sign from the view and reports the sign; leadingInteger then gathers the digits itself
 * with saturation, while leadingDecimal hands the rest to std::from_chars.
 */
#include "platform/text/LeadingNumber.h"

#include <charconv>
#include <climits>
#include <cmath>

namespace platform::text {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Skips the blanks and the sign; true when the sign was "-".
bool skipBlanksAndSign(std::string_view& text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    return negative;
}

}  // namespace

std::optional<long long> leadingInteger(std::string_view text) {
    const bool negative = skipBlanksAndSign(text);
    if (text.empty() || !isDigit(text.front())) return std::nullopt;
    // Accumulated as a negative number, whose range reaches LLONG_MIN.
    long long value = 0;
    for (char c : text) {
        if (!isDigit(c)) break;
        const int digit = c - '0';
        // Saturates where value * 10 - digit would fall below LLONG_MIN, and division toward zero
        // gives exactly that limit. For "-9223372036854775808" the last step has value and bound
        // both -922337203685477580, so it lands on LLONG_MIN.
        value = value < (LLONG_MIN + digit) / 10 ? LLONG_MIN : value * 10 - digit;
    }
    if (negative) return value;
    // LLONG_MIN has no positive counterpart, so it becomes LLONG_MAX.
    return value == LLONG_MIN ? LLONG_MAX : -value;
}

std::optional<double> leadingDecimal(std::string_view text) {
    const bool negative = skipBlanksAndSign(text);
    if (text.empty() || !(isDigit(text.front()) || text.front() == '.')) return std::nullopt;
    double value = 0.0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (ec != std::errc() || !std::isfinite(value)) return std::nullopt;
    return negative ? -value : value;
}

}  // namespace platform::text
