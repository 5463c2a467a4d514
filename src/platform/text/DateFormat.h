// Date texts with the pattern letters of Unicode TR35 ("yyyyMMdd", "HHmmss",
// "yyyy-MM-dd HH:mm:ss", "E", "YY-MM-dd", …), in the device's time zone and locale.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Clock.h"

namespace platform::text {

// The device's calendar settings, used by every date text. Time zone: an IANA id such as
// "Asia/Shanghai"; empty means the host's zone (TZ). Locale: an ICU id; default "zh_CN".
void setTimeZone(std::string_view zoneId);
std::string timeZone();
void setLocale(std::string_view localeId);
std::string locale();

// `time` as text in `pattern`; empty text for a pattern that cannot be used.
std::string formatDate(std::string_view pattern, WallTime time = wallNow());
// `text` read with `pattern`; nothing unless the whole text matches. Fields the pattern
// lacks take their values from 1970-01-01 00:00:00 local time.
std::optional<WallTime> parseDate(std::string_view text, std::string_view pattern);

// Restores the time zone and locale when it ends (tests).
class ScopedDateSettings {
  public:
    ScopedDateSettings(std::string_view zoneId, std::string_view localeId);
    ~ScopedDateSettings();
    ScopedDateSettings(const ScopedDateSettings&) = delete;
    ScopedDateSettings& operator=(const ScopedDateSettings&) = delete;

  private:
    std::string zone_;
    std::string locale_;
};

}  // namespace platform::text
