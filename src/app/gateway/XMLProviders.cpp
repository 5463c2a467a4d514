// The envelope's providers: clock, device address and device identifier.
#include <ctime>

#include "app/gateway/XML.h"
#include "platform/core/Clock.h"
#include "platform/device/DeviceInfo.h"
#include "platform/store/UserDefaults.h"

namespace app {

std::pair<std::string, std::string> XML::getCurrentTime() {
    std::time_t t = std::chrono::system_clock::to_time_t(platform::wallNow());
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    std::string both(text);
    auto dash = both.find('-');
    return {both.substr(0, dash), both.substr(dash + 1)};
}

std::string XML::getAddreass() {
    auto addresses = platform::device::DeviceInfo::ipv4Addresses("en0");
    return addresses.empty() ? "127.0.0.1" : addresses.back();
}

std::string XML::getUUID() {
    auto& defaults = platform::store::UserDefaults::standard();
    if (auto stored = defaults.stringForKey("uuid"); stored && !stored->empty()) return *stored;
    std::string uuid = platform::device::DeviceInfo::makeUUID();
    defaults.setObject(uuid, "uuid");
    // Not saved: this process keeps the identifier in memory, and the next launch makes a new one.
    static_cast<void>(defaults.synchronize());
    return uuid;
}

}  // namespace app
