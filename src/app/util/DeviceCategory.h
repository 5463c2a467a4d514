// System-version and screen tests on the current device.
#pragma once

namespace app {

class DeviceCategory {
  public:
    // The system version read as a number.
    static bool isIOS8();  // >= 8.0
    static bool isIOS7();  // >= 7.0
    static bool isIOS6();  // <= 7.0 (so 7.0 itself counts)
    // The main screen's current mode in pixels; NO when the screen has no current mode.
    static bool isIphone4();   // 640 x 960
    static bool isIphone5();   // 640 x 1136
    static bool isIphone6();   // 750 x 1334
    static bool isIphone6p();  // 1125 x 2001
};

}  // namespace app
