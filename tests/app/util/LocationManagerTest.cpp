// The position reporter over the simulated location source. The reporter is one per
// process, so each test leaves it stopped.
#include "app/util/LocationManager.h"

#include "platform/core/RunLoop.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using platform::device::LocationAuthorization;
using platform::device::LocationFix;
using platform::device::LocationSource;

// Records every (longitude, latitude) pair its callback receives. The block captures this, so a
// Calls must outlive any use of its block.
struct Calls {
    std::vector<std::pair<float, float>> seen;
    LocationManager::LocationCallback block() {
        return [this](float lon, float lat) { seen.emplace_back(lon, lat); };
    }
};

// Binds the test thread as the main run loop and resets the simulated source before each test.
// Afterwards it stops the shared reporter, drains queued work and resets again, so no state
// reaches the next test.
class LocationManagerTest : public ::testing::Test {
  protected:
    LocationManagerTest() {
        platform::RunLoop::bindMainThread();
        LocationSource::reset();
    }
    ~LocationManagerTest() override {
        LocationManager::stopLocationManager();
        settle();
        LocationSource::reset();
    }
    // Draining the main loop after delivery lets any callback posted there run before the test
    // checks.
    static void deliver(std::vector<LocationFix> fixes) {
        LocationSource::deliver(std::move(fixes));
        settle();
    }
    static void settle() { platform::RunLoop::main().drain(); }
};

// For each status without permission, and for permission with services off, starting begins no
// updates and a delivered fix reaches no block.
TEST_F(LocationManagerTest, WithoutPermissionOrServicesTheBlockNeverRuns) {
    struct Case {
        LocationAuthorization status;
        bool servicesOn;
    } cases[] = {
        {LocationAuthorization::notDetermined, true},
        {LocationAuthorization::denied, true},
        {LocationAuthorization::restricted, true},
        {LocationAuthorization::whenInUse, false},
    };
    for (const auto& c : cases) {
        LocationSource::setAuthorizationStatus(c.status);
        LocationSource::setServicesEnabled(c.servicesOn);
        // Drains the main loop so the new status and services setting are in effect before
        // starting.
        settle();
        Calls calls;
        LocationManager::instance()->startLocationManager(calls.block());
        EXPECT_FALSE(LocationManager::instance()->manager()->isUpdating());
        deliver({{31.2, 121.5}});
        EXPECT_TRUE(calls.seen.empty());
    }
    // A later grant does not start the updates by itself.
    Calls calls;
    LocationSource::setAuthorizationStatus(LocationAuthorization::always);
    deliver({{31.2, 121.5}});
    EXPECT_TRUE(calls.seen.empty());
    EXPECT_FALSE(LocationManager::instance()->manager()->isUpdating());
}

// The reporter's distance filter is 1000 m. A fix is given latitude first, but the callback gets
// longitude first, so (31.2, 121.5) arrives as 121.5, 31.2. Starting again replaces the block, so
// the first block sees nothing afterwards.
TEST_F(LocationManagerTest, FixesGoLongitudeFirstToTheLatestBlock) {
    LocationSource::setAuthorizationStatus(LocationAuthorization::whenInUse);
    auto manager = LocationManager::instance();
    EXPECT_EQ(manager->manager()->distanceFilter(), 1000.0);

    Calls first, second;
    manager->startLocationManager(first.block());
    deliver({{31.2, 121.5}});
    ASSERT_EQ(first.seen.size(), 1u);
    EXPECT_FLOAT_EQ(first.seen[0].first, 121.5f);
    EXPECT_FLOAT_EQ(first.seen[0].second, 31.2f);

    manager->startLocationManager(second.block());
    deliver({{31.2, 121.5}, {39.9, 116.4}});  // the last fix of the list counts
    deliver({{39.9001, 116.4001}});           // about 14 m away: under the distance filter
    deliver({});                              // an empty list reports (0, 0)
    EXPECT_EQ(first.seen.size(), 1u);
    // The two calls are one for the list ending at (39.9, 116.4) and one at (0, 0) for the empty
    // list. The nearby fix added none.
    ASSERT_EQ(second.seen.size(), 2u);
    EXPECT_FLOAT_EQ(second.seen[0].first, 116.4f);
    EXPECT_FLOAT_EQ(second.seen[0].second, 39.9f);
    EXPECT_EQ(second.seen[1], (std::pair<float, float>{0.0f, 0.0f}));

    // After the static stop, further fixes reach no block.
    LocationManager::stopLocationManager();
    deliver({{22.5, 114.1}});
    EXPECT_EQ(second.seen.size(), 2u);
}

}  // namespace
}  // namespace app
