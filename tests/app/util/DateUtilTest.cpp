// Date texts in the local time zone under a virtual clock.
#include "app/util/DateUtil.h"

#include "platform/text/DateFormat.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using namespace std::chrono_literals;

// Each test runs on a virtual clock and fixed zone and locale settings held for the fixture's
// lifetime, so formatted texts do not depend on the host. Members initialise in declaration order,
// so clock_ exists before scope_ receives it.
class DateUtilTest : public ::testing::Test {
  protected:
    DateUtilTest() : clock_(std::make_shared<platform::VirtualClock>()), scope_(clock_) {}
    std::shared_ptr<platform::VirtualClock> clock_;  // 2027-01-01 08:00:00 local, a Friday
    platform::ScopedClock scope_;
    platform::text::ScopedDateSettings zone_{"Asia/Shanghai", "en_US_POSIX"};
};

TEST_F(DateUtilTest, CurrentTexts) {
    EXPECT_EQ(DateUtil::getCurTimeString(), "20270101-080000");
    EXPECT_EQ(DateUtil::getCurDayString(), "20270101");
    // 36 h 5 min 7 s after 08:00:00 on the first is 20:05:07 on the second.
    clock_->advance(36h + 5min + 7s);
    EXPECT_EQ(DateUtil::getCurTimeString(), "20270102-200507");
}

// Quoted text in a pattern is literal, and E and EEEE give the short and full weekday names of the
// en_US_POSIX locale.
TEST_F(DateUtilTest, PatternsFormatAndParse) {
    auto now = platform::wallNow();
    struct Case {
        const char* pattern;
        const char* text;
    } cases[] = {
        {"yyyyMMdd", "20270101"}, {"HHmmss", "080000"}, {"yyyy-MM-dd HH:mm:ss", "2027-01-01 08:00:00"},
        {"yy/M/d", "27/1/1"},     {"E", "Fri"},         {"EEEE, MMM d", "Friday, Jan 1"},
        {"'at' HH'h'", "at 08h"},
    };
    for (const auto& c : cases) EXPECT_EQ(DateUtil::stringByDate(now, c.pattern), c.text) << c.pattern;

    EXPECT_EQ(DateUtil::dateByString("2027-01-01 08:00:00", "yyyy-MM-dd HH:mm:ss"), now);
    EXPECT_EQ(DateUtil::dateByString("20270101080000", "yyyyMMddHHmmss"), now);
    // getDateFromStr gives no value for an impossible day or month, hour 24, a missing time,
    // trailing characters, empty text or letters in the year.
    for (const char* bad : {"2027-02-30 00:00:00", "2027-13-01 00:00:00", "2027-01-01 24:00:00", "2027-01-01",
                            "2027-01-01 08:00:00x", "", "abcd-01-01 00:00:00"})
        EXPECT_FALSE(DateUtil::getDateFromStr(bad).has_value()) << bad;
}

// getDayFrom splits the time from now to a date text into days, hours, minutes and seconds.
// 2027-01-03 10:04:05 is 2 days 2 h 4 min 5 s after 2027-01-01 08:00:00. A date one day and one
// hour earlier gives -1 in both fields, and unreadable text gives all zeros.
TEST_F(DateUtilTest, TimeLeftUntilADate) {
    using Dict = nlohmann::ordered_json;
    EXPECT_EQ(DateUtil::getDayFrom("2027-01-03 10:04:05"),
              (Dict{{"days", 2}, {"hours", 2}, {"minutes", 4}, {"seconds", 5}}));
    EXPECT_EQ(DateUtil::getDayFrom("2026-12-31 07:00:00"),
              (Dict{{"days", -1}, {"hours", -1}, {"minutes", 0}, {"seconds", 0}}));
    EXPECT_EQ(DateUtil::getDayFrom("not a date"), (Dict{{"days", 0}, {"hours", 0}, {"minutes", 0}, {"seconds", 0}}));
    EXPECT_DOUBLE_EQ(DateUtil::getIntervalFrom(platform::wallNow() + 90s), 90.0);
}

}  // namespace
}  // namespace app
