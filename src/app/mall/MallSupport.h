// What the mall's screens share: reads of the mall's JSON replies, numbers and texts of
// reply values, the amount rule of the order forms and the texts of prices.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace app::mall {

using Json = nlohmann::ordered_json;

// A mall reply succeeded: "TRAN_CODE" "000000" inside the object "REP_HEAD".
bool succeeded(const Json& reply);
// The reply's "REP_BODY" when it is an object, else an empty object.
const Json& body(const Json& reply);
// A whole number: a JSON integer, a float cut to its whole part, or the leading number of a
// text; nothing for other kinds or a text without digits.
std::optional<long long> integerOf(const Json& value);
// A decimal: a JSON number or the leading number of a text ("%f" of NSString semantics: 0 when
// no number leads); nothing for other kinds.
std::optional<double> decimalOf(const Json& value);
// A text value as it stands, a number as its digits; empty for other kinds.
std::string textOf(const Json& value);
// The entry `key` of an object (null when `object` is no object or lacks it).
const Json& entry(const Json& object, const char* key);
// "%.2f".
std::string twoDecimals(double value);

// The order forms' amount rule: `typed` read as a double and written with two decimals must
// be at most 9 characters, match the pattern, not be "0.00", and `typed` itself must be
// non-empty and match the pattern too. The two-decimal text when accepted.
std::optional<std::string> acceptedAmount(const std::string& typed);

}  // namespace app::mall
