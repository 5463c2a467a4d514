// The envelope's providers: clock, device address and device identifier.
#include <ctime>

#include "app/gateway/GatewayPlatform.h"
#include "app/gateway/XML.h"
#include "platform/core/Clock.h"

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
    auto addresses = GatewayPlatform::get().ipv4Addresses("en0");
    return addresses.empty() ? "127.0.0.1" : addresses.back();
}

std::string XML::getUUID() {
    auto& platform = GatewayPlatform::get();
    if (auto stored = platform.storedText("uuid"); stored && !stored->empty()) return *stored;
    std::string uuid = platform.makeUUID();
    platform.storeText("uuid", uuid);
    return uuid;
}

}  // namespace app
