// The desktop's double click as the window takes it: the settings a settings manager publishes,
// hostile ones included, and the desktop's times of its events on the platform clock, however
// late a busy window handles them.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/ui/DoubleClick.h"

namespace platform::ui {
namespace {

using std::chrono::milliseconds;

TEST(DoubleClick, TheDesktopsSettingsAreTakenWithinWhatADesktopOffers) {
    struct Case {
        const char* published;
        std::optional<std::int32_t> intervalMs, distancePx;
        double scale;
        int wantMs;
        double wantPoints;
    } cases[] = {
        {"nothing", std::nullopt, std::nullopt, 2, 500, 8},
        {"a desktop's own", 400, 10, 2, 400, 5},
        {"the longest and farthest a desktop offers", 2000, 64, 2, 2000, 32},
        {"the shortest and nearest", 100, 0, 1, 100, 0},
        {"half a minute and a hundred thousand pixels", 30000, 100000, 2, 500, 8},
        {"a little past either end", 2001, 65, 2, 500, 8},
        {"too short to make", 99, 4, 1, 500, 4},
        {"nothing, zero or less", 0, -1, 1, 500, 8},
        {"the least 32-bit values", INT32_MIN, INT32_MIN, 1, 500, 8},
        {"the greatest", INT32_MAX, INT32_MAX, 4, 500, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.published);
        const auto s = DoubleClickSettings::published(c.intervalMs, c.distancePx, c.scale);
        EXPECT_EQ(s.interval, milliseconds(c.wantMs));
        EXPECT_DOUBLE_EQ(s.distance, c.wantPoints);
    }
}

// Clicks after one that put a panel away, 300 ms apart at one spot: the second and the third are
// its double and triple click; the fourth is taken, and so is every one after it.
TEST(DoubleClick, ARunOfClicksEndsAtTheThird) {
    SpentClicks spent;
    const Instant start{};
    spent.panelPutAway(start, {10, 10});
    EXPECT_FALSE(spent.wouldTakeOut(start + milliseconds(600), {10, 10}));
    EXPECT_TRUE(spent.wouldTakeOut(start + milliseconds(300), {10, 10}));
    EXPECT_TRUE(spent.takesOut(start + milliseconds(300), {10, 10}));
    // Asking leaves the run as it is; the third click ends it.
    EXPECT_TRUE(spent.wouldTakeOut(start + milliseconds(700), {10, 10}));
    EXPECT_TRUE(spent.takesOut(start + milliseconds(600), {10, 10}));
    EXPECT_FALSE(spent.until());
    EXPECT_FALSE(spent.takesOut(start + milliseconds(900), {10, 10}));
    EXPECT_FALSE(spent.takesOut(start + milliseconds(1000), {10, 10}));
}

TEST(DoubleClick, TheDesktopsEventTimesArePlacedOnThePlatformClock) {
    struct Event {
        std::uint32_t desktopMs;
        int handledMs;
        int madeMs;  // where it is placed on the platform clock, give or take a tie's aging
    };
    struct Case {
        const char* what;
        std::vector<Event> events;
    } cases[] = {
        {"handled at once, then a window stalled 3 s: two clicks 700 ms apart stay 700 ms apart",
         {{1000, 0, 0}, {5000, 4000, 4000}, {6000, 8000, 5000}, {6700, 8010, 5700}}},
        {"a stall after ten minutes with nothing: placed a little late, still 700 ms apart",
         {{1000, 0, 0}, {601000, 603000, 600025}, {601700, 603010, 600725}}},
        {"quiet for five minutes, a click handled 400 ms late, the next made 700 ms later handled at once: "
         "still more than 650 ms apart",
         {{1000, 0, 0}, {301000, 300400, 300025}, {301700, 300700, 300700}}},
        {"the desktop's clock wraps", {{4294967000u, 0, 0}, {500, 796, 796}, {900, 5000, 1196}}},
        {"the desktop's clock goes back: taken as made when handled", {{10000, 0, 0}, {9000, 100, 100}}},
        {"the desktop's clock jumps ahead: never placed after its handling",
         {{1000, 0, 0}, {100000000, 100, 100}, {100000100, 200, 200}}},
        {"a desktop clock slow by half a millisecond a second is followed",
         {{0, 0, 0}, {60000, 60030, 60030}, {60100, 60130, 60130}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DesktopEventTimes times;
        for (const auto& e : c.events) {
            SCOPED_TRACE(e.desktopMs);
            const Instant made = times.madeAt(e.desktopMs, Instant{} + milliseconds(e.handledMs));
            const double madeMs = std::chrono::duration<double, std::milli>(made - Instant{}).count();
            EXPECT_NEAR(madeMs, e.madeMs, 10);
        }
    }
}

}  // namespace
}  // namespace platform::ui
