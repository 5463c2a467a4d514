// Facts about the device the application runs on. The values are settings (tests choose
// them); interface addresses come from the host unless a test sets its own.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::device {

struct ScreenSize {
    double width = 0;
    double height = 0;
    bool operator==(const ScreenSize&) const = default;
};

// How the device is held, as its motion sensors report it.
enum class DeviceOrientation { Unknown, Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight, FaceUp, FaceDown };

class DeviceInfo {
  public:
    struct Values {
        std::string systemName = "iOS";
        std::string systemVersion = "8.0";
        std::string model = "iPhone";
        // The hardware model's machine name (e.g. "iPhone7,2").
        std::string machine = "iPhone7,2";
        // The main screen's current mode in pixels; none when the screen has no current mode.
        std::optional<ScreenSize> screenModePixels = ScreenSize{750, 1334};
        ScreenSize screenBoundsPoints{375, 667};
        double screenScale = 2.0;
        DeviceOrientation orientation = DeviceOrientation::Portrait;
        // Interface name → IPv4 texts in place of the host's interfaces; none: ask the host.
        std::optional<std::map<std::string, std::vector<std::string>>> interfaces;
    };

    static Values values();
    static void setValues(Values values);
    // Back to the defaults above.
    static void reset();

    static std::string systemName() { return values().systemName; }
    static std::string systemVersion() { return values().systemVersion; }
    // The leading number of the version text ("7.1" → 7.1, "8.0.2" → 8.0; 0 when none).
    static double systemVersionNumber();
    static std::string model() { return values().model; }
    static std::string machine() { return values().machine; }
    static std::optional<ScreenSize> screenModePixels() { return values().screenModePixels; }
    static ScreenSize screenBoundsPoints() { return values().screenBoundsPoints; }
    static double screenScale() { return values().screenScale; }
    static DeviceOrientation orientation() { return values().orientation; }

    // A new random (version 4) UUID in canonical upper-case form, 36 characters.
    static std::string makeUUID();

    // The IPv4 addresses of the named interface, in the order the system lists them.
    static std::vector<std::string> ipv4Addresses(std::string_view interfaceName);
};

// Sets device values for a scope and restores the previous ones (tests).
class ScopedDeviceValues {
  public:
    explicit ScopedDeviceValues(DeviceInfo::Values values) : previous_(DeviceInfo::values()) {
        DeviceInfo::setValues(std::move(values));
    }
    ~ScopedDeviceValues() { DeviceInfo::setValues(previous_); }
    ScopedDeviceValues(const ScopedDeviceValues&) = delete;
    ScopedDeviceValues& operator=(const ScopedDeviceValues&) = delete;

  private:
    DeviceInfo::Values previous_;
};

}  // namespace platform::device
