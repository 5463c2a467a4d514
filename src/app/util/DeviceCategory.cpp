/*
 * Reads the system version as a number and compares the main screen's current pixel mode with
 * fixed sizes. Nothing is cached, so each call asks the platform again.
 */
#include "app/util/DeviceCategory.h"

#include "platform/device/DeviceInfo.h"

namespace app {
namespace {

using platform::device::DeviceInfo;

bool screenIs(double width, double height) {
    auto mode = DeviceInfo::screenModePixels();
    // When there is no current mode, every screen test gives false.
    return mode && mode->width == width && mode->height == height;
}

}  // namespace

bool DeviceCategory::isIOS8() { return DeviceInfo::systemVersionNumber() >= 8.0; }
bool DeviceCategory::isIOS7() { return DeviceInfo::systemVersionNumber() >= 7.0; }
bool DeviceCategory::isIOS6() { return DeviceInfo::systemVersionNumber() <= 7.0; }
bool DeviceCategory::isIphone4() { return screenIs(640, 960); }
bool DeviceCategory::isIphone5() { return screenIs(640, 1136); }
bool DeviceCategory::isIphone6() { return screenIs(750, 1334); }
bool DeviceCategory::isIphone6p() { return screenIs(1125, 2001); }

}  // namespace app
