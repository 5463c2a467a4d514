// ICU's SimpleDateFormat, strict: parsing is not lenient and must use up the whole text.
#include "platform/text/DateFormat.h"

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>
#include <mutex>

namespace platform::text {

namespace {

struct Settings {
    std::mutex mutex;
    std::string zone;
    std::string locale = "zh_CN";
};

Settings& settings() {
    static Settings s;
    return s;
}

icu::UnicodeString unicode(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

// Building a formatter costs tens of microseconds, so each thread keeps the ones it used,
// keyed by pattern, zone and locale. Returns null for a pattern ICU refuses.
icu::SimpleDateFormat* formatterFor(std::string_view pattern) {
    std::string zone, localeId;
    {
        std::lock_guard lock(settings().mutex);
        zone = settings().zone;
        localeId = settings().locale;
    }
    std::string key = std::string(pattern) + '\0' + zone + '\0' + localeId;
    thread_local std::map<std::string, std::unique_ptr<icu::SimpleDateFormat>> cache;
    auto found = cache.find(key);
    if (found != cache.end()) return found->second.get();

    UErrorCode status = U_ZERO_ERROR;
    auto formatter = std::make_unique<icu::SimpleDateFormat>(unicode(pattern),
                                                             icu::Locale::createFromName(localeId.c_str()), status);
    if (U_FAILURE(status)) return nullptr;
    formatter->adoptTimeZone(zone.empty() ? icu::TimeZone::createDefault()
                                          : icu::TimeZone::createTimeZone(unicode(zone)));
    formatter->setLenient(false);
    if (cache.size() >= 32) cache.clear();  // patterns are few; this only bounds a misuse
    return cache.emplace(std::move(key), std::move(formatter)).first->second.get();
}

}  // namespace

void setTimeZone(std::string_view zoneId) {
    std::lock_guard lock(settings().mutex);
    settings().zone = std::string(zoneId);
}

std::string timeZone() {
    std::lock_guard lock(settings().mutex);
    return settings().zone;
}

void setLocale(std::string_view localeId) {
    std::lock_guard lock(settings().mutex);
    settings().locale = std::string(localeId);
}

std::string locale() {
    std::lock_guard lock(settings().mutex);
    return settings().locale;
}

std::string formatDate(std::string_view pattern, WallTime time) {
    icu::SimpleDateFormat* formatter = formatterFor(pattern);
    if (!formatter) return {};
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    icu::UnicodeString out;
    formatter->format(static_cast<UDate>(ms), out);
    std::string text;
    out.toUTF8String(text);
    return text;
}

std::optional<WallTime> parseDate(std::string_view text, std::string_view pattern) {
    if (text.empty()) return std::nullopt;  // ICU reports no error for an empty text
    icu::SimpleDateFormat* formatter = formatterFor(pattern);
    if (!formatter) return std::nullopt;
    icu::UnicodeString input = unicode(text);
    if (input.isBogus()) return std::nullopt;
    icu::ParsePosition position(0);
    UDate date = formatter->parse(input, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) return std::nullopt;
    // Years far from 1970 (0000, 9999) do not fit a WallTime: such texts name no usable date.
    static const double kLimitMs =
        static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(WallTime::duration::max()).count());
    if (!(date > -kLimitMs && date < kLimitMs)) return std::nullopt;
    auto ms = std::chrono::milliseconds(static_cast<std::int64_t>(date));
    return WallTime(std::chrono::duration_cast<WallTime::duration>(ms));
}

ScopedDateSettings::ScopedDateSettings(std::string_view zoneId, std::string_view localeId)
    : zone_(timeZone()), locale_(locale()) {
    setTimeZone(zoneId);
    setLocale(localeId);
}

ScopedDateSettings::~ScopedDateSettings() {
    setTimeZone(zone_);
    setLocale(locale_);
}

}  // namespace platform::text
