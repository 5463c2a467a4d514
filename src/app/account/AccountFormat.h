// The texts the account screens make of reply values: yuan amounts from fen, the message and
// record dates, and the details screen's amount, fee and date-and-time lines. Date texts are
// rebuilt only from digits of the expected form; any other text is shown as it came.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/data/ReplyValue.h"

namespace app::AccountFormat {

// The number a reply gives as text or as a number (the leading number of a text); nothing
// when it gives neither.
std::optional<double> number(const Dict& dict, std::string_view key);
// "%0.2f" of fen / 100: 12345 → "123.45".
std::string yuan(double fen);

// A message's send time, "yyyyMMddHHmmss": "yyyy-MM-dd-HH:mm" from its first twelve digits;
// a text that does not start with twelve digits is shown as it is.
std::string messageDate(std::string_view sendTime);

// A record's date "yyyyMMdd": its "MM-dd" and the short weekday name of that day (device locale
// and time zone). Any other text: the text itself and no weekday.
struct RecordDate {
    std::string date;
    std::string weekday;
};
RecordDate recordDate(std::string_view yyyymmdd);

// "￥" and "%0.2f" of the fen amount / 100; "￥0.00" when absent.
std::string detailAmount(const Text& amount);
// The fee as the details screen shows it: "￥0.00" for an empty text; otherwise the value read
// as a single-precision number, written "%f" after "￥" and cut to five characters (0.5 →
// "￥0.50", 12.5 → "￥12.5", 150 → "￥150."). The value is yuan, not divided.
std::string detailFee(const Text& fee);
// "yyyy-MM-dd" of the date, two spaces and "HH:mm:ss" of the time; a part of another form is
// shown as it came.
std::string detailDateTime(const Text& localDate, const Text& localTime);

}  // namespace app::AccountFormat
