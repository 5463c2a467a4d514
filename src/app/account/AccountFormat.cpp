/*
 * Turns reply values into the account screens' texts. Dates are re-punctuated only when the
 * expected digits are present, and numbers are read from a dictionary value that is either a
 * number or a string with a leading decimal. Amounts are written with snprintf into fixed buffers.
 */
#include "app/account/AccountFormat.h"

#include <algorithm>
#include <cstdio>

#include "app/util/DateUtil.h"
#include "platform/text/LeadingNumber.h"
#include "platform/ui/TextMetrics.h"

namespace app::AccountFormat {

namespace {

bool digitsAt(std::string_view text, std::size_t count) {
    // Only the first count characters are checked, so "123456789012xx" passes for 12; allDigits
    // also demands the exact length.
    return text.size() >= count && std::all_of(text.begin(), text.begin() + static_cast<long>(count),
                                               [](char c) { return c >= '0' && c <= '9'; });
}

bool allDigits(std::string_view text, std::size_t count) { return text.size() == count && digitsAt(text, count); }

}  // namespace

std::optional<double> number(const Dict& dict, std::string_view key) {
    if (!dict.is_object()) return std::nullopt;
    auto it = dict.find(key);
    if (it == dict.end()) return std::nullopt;
    if (it->is_number()) return it->get<double>();
    if (it->is_string()) return platform::text::leadingDecimal(it->get_ref<const std::string&>());
    return std::nullopt;
}

std::string yuan(double fen) {
    char text[64];
    std::snprintf(text, sizeof text, "%0.2f", fen / 100.0);
    return text;
}

std::string messageDate(std::string_view sendTime) {
    if (!digitsAt(sendTime, 12)) return std::string(sendTime);
    std::string t(sendTime.substr(0, 12));
    // The seconds digits are dropped; only characters 0 to 11 are used.
    return t.substr(0, 4) + "-" + t.substr(4, 2) + "-" + t.substr(6, 2) + "-" + t.substr(8, 2) + ":" + t.substr(10, 2);
}

RecordDate recordDate(std::string_view yyyymmdd) {
    if (!allDigits(yyyymmdd, 8)) return {std::string(yyyymmdd), {}};
    std::string d(yyyymmdd);
    std::string dashed = d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2);
    // The shown date is the "MM-dd" part from offset 5 of the dashed text; the weekday is added
    // only when DateUtil parses the day, so digits that form no real day keep an empty weekday.
    RecordDate out{dashed.substr(5), {}};
    if (auto day = DateUtil::dateByString(dashed, "yyyy-MM-dd")) out.weekday = DateUtil::stringByDate(*day, "E");
    return out;
}

std::string detailAmount(const Text& amount) {
    // A missing amount, or text with no leading number, counts as 0 fen and gives "￥0.00".
    double fen = amount ? platform::text::leadingDecimal(*amount).value_or(0) : 0;
    return "￥" + yuan(fen);
}

std::string detailFee(const Text& fee) {
    // A missing fee also ends as "￥0.00": "%f" of 0 gives "0.000000", which the cut below
    // shortens.
    if (fee && fee->empty()) return "￥0.00";
    float value = fee ? static_cast<float>(platform::text::leadingDecimal(*fee).value_or(0)) : 0.0f;
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
    // The prefix counts UTF-16 units, and ￥ is one unit, so four characters of the number remain.
    return platform::ui::utf16Prefix("￥" + std::string(text), 5);
}

std::string detailDateTime(const Text& localDate, const Text& localTime) {
    std::string date = localDate.value_or("");
    std::string time = localTime.value_or("");
    // Each part is reformatted on its own, so a well-formed date keeps its dashes even beside a
    // malformed time.
    if (allDigits(date, 8)) date = date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2);
    if (allDigits(time, 6)) time = time.substr(0, 2) + ":" + time.substr(2, 2) + ":" + time.substr(4, 2);
    return date + "  " + time;
}

}  // namespace app::AccountFormat
