// System-version and screen tests against chosen device values.
#include "app/util/DeviceCategory.h"

#include "platform/device/DeviceInfo.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using platform::device::DeviceInfo;
using platform::device::ScopedDeviceValues;

// The version tests overlap. 7.0 counts as both isIOS6 and isIOS7, and 8.0 and 8.4.1 count as both
// isIOS7 and isIOS8. 6.1 is only isIOS6 and 7.1 only isIOS7, so each case sets all three
// expectations.
TEST(DeviceCategoryTest, SystemVersions) {
    struct Case {
        const char* version;
        bool ios6, ios7, ios8;
    } cases[] = {
        {"6.1", true, false, false}, {"7.0", true, true, false},   {"7.1", false, true, false},
        {"8.0", false, true, true},  {"8.4.1", false, true, true},
    };
    for (const auto& c : cases) {
        DeviceInfo::Values values;
        values.systemVersion = c.version;
        ScopedDeviceValues scope(values);
        EXPECT_EQ(DeviceCategory::isIOS6(), c.ios6) << c.version;
        EXPECT_EQ(DeviceCategory::isIOS7(), c.ios7) << c.version;
        EXPECT_EQ(DeviceCategory::isIOS8(), c.ios8) << c.version;
    }
}

// Modes are native pixel sizes. 640x960, 640x1136, 750x1334 and 1125x2001 match the four tests in
// turn, while 1242x2208 and an absent mode match none. The chain stops at the first true test, so
// a mode matching two tests would count as the earlier one.
TEST(DeviceCategoryTest, ScreenModes) {
    struct Case {
        std::optional<platform::device::ScreenSize> mode;
        int expected;  // 4, 5, 6, 7 (6 Plus) or 0 for none
    } cases[] = {
        {platform::device::ScreenSize{640, 960}, 4},   {platform::device::ScreenSize{640, 1136}, 5},
        {platform::device::ScreenSize{750, 1334}, 6},  {platform::device::ScreenSize{1125, 2001}, 7},
        {platform::device::ScreenSize{1242, 2208}, 0}, {std::nullopt, 0},
    };
    for (const auto& c : cases) {
        DeviceInfo::Values values;
        values.screenModePixels = c.mode;
        ScopedDeviceValues scope(values);
        int found = DeviceCategory::isIphone4()    ? 4
                    : DeviceCategory::isIphone5()  ? 5
                    : DeviceCategory::isIphone6()  ? 6
                    : DeviceCategory::isIphone6p() ? 7
                                                   : 0;
        EXPECT_EQ(found, c.expected);
    }
}

}  // namespace
}  // namespace app
