// Date texts under a fixed wall time, time zone and locale.
#include <gtest/gtest.h>

#include "platform/core/Clock.h"
#include "platform/text/DateFormat.h"

using namespace platform;
using namespace platform::text;

namespace {

// 2026-12-11 14:07:33.250 in Shanghai (UTC+8), a Friday.
const WallTime kFixed = WallTime(std::chrono::milliseconds(1796969253250LL));

// Each test gets its own fixture. Members are built in declaration order, so clock_ exists before
// scopedClock_ installs it and before ScopedDateSettings fixes the zone and locale. The clock
// starts at kFixed on every test.
class DateFormatTest : public ::testing::Test {
  protected:
    // The test keeps its own handle on the virtual clock so that it can move the time forward with
    // advance().
    std::shared_ptr<VirtualClock> clock_ = std::make_shared<VirtualClock>(kFixed);
    ScopedClock scopedClock_{clock_};
    ScopedDateSettings settings_{"Asia/Shanghai", "zh_CN"};
};

}  // namespace

// With only a pattern, formatDate uses the clock's current time in the fixture's zone and locale.
// Here "YY" gives the same two digits as "yy", and "E" gives the zh_CN weekday.
TEST_F(DateFormatTest, PatternsFormatTheClocksTime) {
    struct Case {
        const char* pattern;
        const char* text;
    } cases[] = {
        {"yyyyMMdd", "20261211"},
        {"HHmmss", "140733"},
        {"yyyyMMdd-HHmmss", "20261211-140733"},
        {"yyyyMMddHHmmss", "20261211140733"},
        {"yyMMddHHmmss", "261211140733"},
        {"yyMMdd", "261211"},
        {"yyyy-MM-dd", "2026-12-11"},
        {"yyyy-MM-dd HH:mm:ss", "2026-12-11 14:07:33"},
        {"YY-MM-dd", "26-12-11"},
        {"E", "周五"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(formatDate(c.pattern), c.text);
    }
    // 14:07:33 plus 10 hours is 00:07:33, so in Shanghai the day rolls over from the 11th to the
    // 12th.
    clock_->advance(10h);  // the date follows the clock and the zone
    EXPECT_EQ(formatDate("yyyyMMdd-HHmmss"), "20261212-000733");
    {
        // The same moment, 2026-12-12 00:07:33 at UTC+8, is 16:07:33 on the 11th in UTC, and en_US
        // gives the weekday as "Fri".
        ScopedDateSettings other("UTC", "en_US");
        EXPECT_EQ(formatDate("yyyyMMdd-HHmmss E"), "20261211-160733 Fri");
    }
}

// parseDate returns an empty optional when the text does not match the pattern exactly or names no
// real moment.
TEST_F(DateFormatTest, ParseIsStrictAndRoundTrips) {
    using std::chrono::seconds;
    // The patterns carry no fraction of a second, so the expected times drop kFixed's 250 ms.
    const WallTime whole = std::chrono::floor<seconds>(kFixed);
    struct Case {
        const char* text;
        const char* pattern;
        // An empty optional here means the parse must be rejected.
        std::optional<WallTime> time;
    } cases[] = {
        {"2026-12-11 14:07:33", "yyyy-MM-dd HH:mm:ss", whole},
        {"20261211140733", "yyyyMMddHHmmss", whole},
        {"261211140733", "yyMMddHHmmss", whole},
        {"20261211", "yyyyMMdd", whole - 14h - 7min - 33s},
        {"000001", "HHmmss", WallTime(seconds(-8 * 3600 + 1))},  // 1970-01-01 00:00:01 local
        {"2026-12-11", "yyyy-MM-dd HH:mm:ss", std::nullopt},     // too short
        {"2026-12-11 14:07:33 tail", "yyyy-MM-dd HH:mm:ss", std::nullopt},
        {"2026-13-11 14:07:33", "yyyy-MM-dd HH:mm:ss", std::nullopt},  // no 13th month
        {"2026-02-30", "yyyy-MM-dd", std::nullopt},
        {"", "yyyyMMdd", std::nullopt},
        {"abc", "yyyyMMdd", std::nullopt},
        {"\xFF\xFE", "yyyyMMdd", std::nullopt},
        {"00000000000000", "yyyyMMddHHmmss", std::nullopt},  // outside what a WallTime holds
        {"99991231235959", "yyyyMMddHHmmss", std::nullopt},
    };
    // Date-only text parses to local midnight, 14:07:33 before whole. Time-only text parses onto
    // 1970-01-01 local, which is 8 hours before the epoch in Shanghai.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseDate(c.text, c.pattern), c.time);
    }
    // The weekday of a date text, as the transaction lists show it.
    auto day = parseDate("26-12-14", "YY-MM-dd");
    // ASSERT stops the test here if parsing fails, so day is never dereferenced when it is empty.
    ASSERT_TRUE(day);
    // 2026-12-14 is three days after Friday the 11th, so it is a Monday.
    EXPECT_EQ(formatDate("E", *day), "周一");
}
