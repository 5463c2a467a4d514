// The check for a newer version of the application: the latest-version document of the
// application-distribution service (a GET of "/apps/latest/<application id>?apiToken=<token>"
// answered with {"versionShort", "changelog", "update_url"}). Host, application id, token and
// the hosts an update may be fetched from are deployment settings (section "distribution").
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/config/AppConfig.h"

namespace platform {
struct HttpResponse;
}

namespace app {

struct DistributionSettings {
    Endpoint service{"http", "127.0.0.1", 0, "/apps/latest/"};
    std::string appId;     // 24 hexadecimal digits
    std::string apiToken;  // 32 hexadecimal digits
    // The hosts whose https pages may be opened as the update's address.
    std::vector<std::string> updateHosts;

    // The settings of `config`; nothing when it has no usable "distribution" section (then
    // there is no check).
    static std::optional<DistributionSettings> fromConfig(const AppConfig& config);
    // The document's address, token included.
    std::string latestUrl() const;
};

struct UpdateOffer {
    std::string versionShort;
    std::string changelog;
    std::string updateUrl;  // as the document gives it; see isAllowedUpdateUrl
};

// The offer a finished transfer makes: only a successful transfer whose body is a JSON object
// with a text "versionShort" newer than `localVersion` (component by component) makes one.
std::optional<UpdateOffer> updateOfferFrom(const platform::HttpResponse& response, const std::string& localVersion);

// True only for an https address whose host is one of `hosts` (no user part, no port other
// than digits, nothing but printable characters).
bool isAllowedUpdateUrl(const std::string& url, const std::vector<std::string>& hosts);

// Asks the configured service for the latest version; `done` runs once on the main loop with
// the offer, or with nothing (not configured, transfer failed, no object, not newer).
void checkForUpdate(const std::string& localVersion, std::function<void(std::optional<UpdateOffer>)> done);

}  // namespace app
