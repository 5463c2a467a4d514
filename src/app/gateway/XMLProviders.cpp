// The envelope's providers: clock, device address and device identifier.
#include "app/gateway/XML.h"
#include "platform/core/Clock.h"
#include "platform/device/DeviceInfo.h"
#include "platform/store/UserDefaults.h"
#include "platform/text/DateFormat.h"

namespace app {

std::pair<std::string, std::string> XML::getCurrentTime() {
    auto now = platform::wallNow();
    return {platform::text::formatDate("yyyyMMdd", now), platform::text::formatDate("HHmmss", now)};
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
