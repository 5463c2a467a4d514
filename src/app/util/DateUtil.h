// Date texts in the device's time zone and locale, from the one platform clock: the fixed
// formats the server protocol uses, and any date-format pattern ("yyyyMMdd", "HH:mm:ss", "E").
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/core/Clock.h"

namespace app {

class DateUtil {
  public:
    // Now as "yyyyMMdd-HHmmss".
    static std::string getCurTimeString();
    // Today as "yyyyMMdd".
    static std::string getCurDayString();
    // Parses "yyyy-MM-dd HH:mm:ss"; nothing when the text does not match.
    static std::optional<platform::WallTime> getDateFromStr(std::string_view text);
    // Seconds from now until `date` (positive in the future).
    static double getIntervalFrom(platform::WallTime date);
    // Whole days, hours, minutes and seconds until the date in "yyyy-MM-dd HH:mm:ss"
    // (all zero when the text does not parse), as {"days", "hours", "minutes", "seconds"}.
    static nlohmann::ordered_json getDayFrom(std::string_view text);

    // The date written with a date-format pattern.
    static std::string stringByDate(platform::WallTime date, std::string_view pattern);
    // Parses `text` with `pattern`; nothing when it does not match or names no real date.
    static std::optional<platform::WallTime> dateByString(std::string_view text, std::string_view pattern);
};

}  // namespace app
