// Date texts in the local time zone.
#include "app/util/DateUtil.h"

#include "platform/text/DateFormat.h"

#include <cmath>

namespace app {

std::string DateUtil::stringByDate(platform::WallTime date, std::string_view pattern) {
    return platform::text::formatDate(pattern, date);
}

std::optional<platform::WallTime> DateUtil::dateByString(std::string_view text, std::string_view pattern) {
    return platform::text::parseDate(text, pattern);
}

// Each current-time text reads the platform clock once, so the date and time parts come from the
// same instant.
std::string DateUtil::getCurTimeString() { return stringByDate(platform::wallNow(), "yyyyMMdd-HHmmss"); }

std::string DateUtil::getCurDayString() { return stringByDate(platform::wallNow(), "yyyyMMdd"); }

std::optional<platform::WallTime> DateUtil::getDateFromStr(std::string_view text) {
    return dateByString(text, "yyyy-MM-dd HH:mm:ss");
}

double DateUtil::getIntervalFrom(platform::WallTime date) {
    // A date in the future gives positive seconds and a date in the past gives negative seconds.
    return std::chrono::duration<double>(date - platform::wallNow()).count();
}

nlohmann::ordered_json DateUtil::getDayFrom(std::string_view text) {
    auto date = getDateFromStr(text);
    // A text that does not parse counts as zero seconds, so every field is 0.
    double t = date ? getIntervalFrom(*date) : 0.0;
    // Truncation toward zero keeps the sign in every field. 90061.7 s gives 1 day, 1 hour, 1
    // minute and 1 second; -90061 s gives -1 for each.
    long long left = static_cast<long long>(std::trunc(t));
    long long days = left / 86400;
    left -= days * 86400;
    long long hours = left / 3600;
    left -= hours * 3600;
    long long minutes = left / 60;
    long long seconds = left - minutes * 60;
    return {{"days", days}, {"hours", hours}, {"minutes", minutes}, {"seconds", seconds}};
}

}  // namespace app
