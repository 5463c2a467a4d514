// The envelope's providers: the facts of this moment (version, device, session, serial, clock,
// signing key).
#include "app/config/AppConfig.h"
#include "app/data/UserBaseData.h"
#include "app/gateway/Request.h"
#include "app/gateway/XML.h"
#include "platform/core/Clock.h"
#include "platform/device/DeviceInfo.h"
#include "platform/store/Bundle.h"
#include "platform/store/UserDefaults.h"
#include "platform/text/DateFormat.h"

namespace app {

// Collects the facts an envelope carries at this moment: the bundle's short version, the system
// version, the device identifier, the last IPv4 address of en0, the session's mobile number, the
// request serial, one clock reading split into date and time, and the configured signing key.
// currentFacts calls the helpers in turn, and xmlDataWithDict hands its result to envelope, so
// every envelope built that way carries values read at that call.
std::pair<std::string, std::string> XML::getCurrentTime() {
    auto now = platform::wallNow();
    return {platform::text::formatDate("yyyyMMdd", now), platform::text::formatDate("HHmmss", now)};
}

std::string XML::getAddreass() {
    auto addresses = platform::device::DeviceInfo::ipv4Addresses("en0");
    // When en0 reports several addresses the last one is taken; an empty list gives the loopback
    // text.
    return addresses.empty() ? "127.0.0.1" : addresses.back();
}

EnvelopeFacts XML::currentFacts() {
    EnvelopeFacts facts;
    facts.version = platform::store::Bundle::main().shortVersionString();
    facts.systemVersion = platform::device::DeviceInfo::systemVersion();
    facts.uuid = getUUID();
    facts.userIP = getAddreass();
    facts.sessionMobileNo = UserBaseData::current()->mobileNo();
    facts.serial = Request::currentSerial();
    std::tie(facts.date, facts.time) = getCurrentTime();
    if (auto config = AppConfig::current()) facts.signingKey = config->signingKey;
    return facts;
}

std::string XML::xmlDataWithDict(const RequestDict& dict) { return envelope(dict, currentFacts()); }

std::string XML::getUUID() {
    auto& defaults = platform::store::UserDefaults::standard();
    // An empty stored value counts as absent, so a fresh identifier replaces it.
    if (auto stored = defaults.stringForKey("uuid"); stored && !stored->empty()) return *stored;
    std::string uuid = platform::device::DeviceInfo::makeUUID();
    defaults.setObject(uuid, "uuid");
    // Not saved: this process keeps the identifier in memory, and the next launch makes a new one.
    static_cast<void>(defaults.synchronize());
    return uuid;
}

}  // namespace app
