/*
 * Reads the mall's JSON replies without throwing on missing or mistyped parts. entry and body hand
 * back references to static null or empty values, and the number and text readers return nothing
 * or empty text instead of failing. twoDecimals formats prices, and acceptedAmount applies the
 * order forms' amount rule on top of it.
 */
#include "app/mall/MallSupport.h"

#include <cmath>
#include <cstdio>
#include <regex>

#include "platform/text/LeadingNumber.h"

namespace app::mall {

bool succeeded(const Json& reply) {
    // A missing head or code reads as null, so any reply without a string code of "000000" counts
    // as failed.
    const Json& head = entry(reply, "REP_HEAD");
    const Json& code = entry(head, "TRAN_CODE");
    return code.is_string() && code.get<std::string>() == "000000";
}

const Json& body(const Json& reply) {
    static const Json empty = Json::object();
    const Json& b = entry(reply, "REP_BODY");
    return b.is_object() ? b : empty;
}

std::optional<long long> integerOf(const Json& value) {
    if (value.is_number_integer()) return value.get<long long>();
    if (value.is_number_float()) {
        double d = value.get<double>();
        // The 9e18 bound stays inside the range of long long, so the cast cannot overflow. The
        // cast drops the fraction toward zero: 3.9 gives 3 and -3.9 gives -3.
        if (!std::isfinite(d) || std::fabs(d) > 9e18) return std::nullopt;
        return static_cast<long long>(d);
    }
    if (value.is_string()) return platform::text::leadingInteger(value.get<std::string>());
    return std::nullopt;
}

std::optional<double> decimalOf(const Json& value) {
    if (value.is_number()) return value.get<double>();
    // Unlike integerOf, a text with no leading number yields 0 here rather than nothing.
    if (value.is_string()) return platform::text::leadingDecimal(value.get<std::string>()).value_or(0);
    return std::nullopt;
}

std::string textOf(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number()) return value.dump();
    return {};
}

const Json& entry(const Json& object, const char* key) {
    // Returning a reference to one static null lets callers chain lookups on absent parts, for
    // example an entry inside a missing object.
    static const Json none;
    if (!object.is_object()) return none;
    auto it = object.find(key);
    return it == object.end() ? none : *it;
}

std::string twoDecimals(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

std::optional<std::string> acceptedAmount(const std::string& typed) {
    static const std::regex pattern(R"(^([0-9]+\.[0-9]{2})|([0-9]+\.[0-9]{1})|[0-9]*$)");
    double value = platform::text::leadingDecimal(typed).value_or(0);
    if (!std::isfinite(value) || std::fabs(value) > 1e15) return std::nullopt;
    // Example: "12.5" becomes "12.50", both texts match, and "12.50" is returned. "12.345" fails
    // because the typed text has three decimals, "0" gives "0.00", and "1234567.8" gives ten
    // characters, so the largest accepted amount is 999999.99.
    std::string a = twoDecimals(value);
    if (a.size() > 9 || typed.empty() || !std::regex_match(a, pattern) || a == "0.00" ||
        !std::regex_match(typed, pattern))
        return std::nullopt;
    return a;
}

}  // namespace app::mall
