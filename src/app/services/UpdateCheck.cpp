/*
 * Reads the distribution settings, fetches the latest-version document, turns it into an offer,
 * and vets an update address against the configured hosts. checkForUpdate ties the steps together:
 * it takes the settings from the current configuration, sends a GET of latestUrl with a 30 second
 * timeout, and passes the reply to updateOfferFrom. Settings that fail validation mean no request
 * is sent at all. isAllowedUpdateUrl is not applied here, so the offer carries the address exactly
 * as the document gives it.
 */
#include "app/services/UpdateCheck.h"

#include <algorithm>
#include <cctype>

#include "app/startup/AppDelegate.h"
#include "platform/log/Log.h"
#include "platform/net/HttpClient.h"

namespace app {

namespace {

constexpr const char* kLog = "services.update";
constexpr auto kCheckTimeout = std::chrono::seconds(30);

// Requires the exact length and hexadecimal digits only. Characters pass through unsigned char
// because isxdigit is undefined for negative values.
bool isHex(const std::string& s, std::size_t length) {
    return s.size() == length && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isxdigit(c); });
}

// Lower-cases byte by byte; configured hosts and URL hosts are both compared in this form.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Returns the member only when it is present and a string; anything else counts as absent.
const nlohmann::ordered_json* textMember(const nlohmann::ordered_json& doc, const char* key) {
    auto it = doc.find(key);
    return it != doc.end() && it->is_string() ? &*it : nullptr;
}

}  // namespace

std::optional<DistributionSettings> DistributionSettings::fromConfig(const AppConfig& config) {
    const auto& section = config.section("distribution");
    // A missing, non-object or empty section means no check, and no warning is logged.
    if (!section.is_object() || section.empty()) return std::nullopt;
    DistributionSettings s;
    // A value of the wrong type counts as missing.
    auto textOr = [&](const char* key, const std::string& fallback) {
        auto it = section.find(key);
        return it != section.end() && it->is_string() ? it->get<std::string>() : fallback;
    };
    s.service.scheme = textOr("scheme", s.service.scheme);
    s.service.host = textOr("host", s.service.host);
    // Only a JSON integer replaces the port. Its default is 0, which the validation below rejects,
    // so a section without "port" yields nothing.
    if (auto port = section.find("port"); port != section.end() && port->is_number_integer())
        s.service.port = port->get<int>();
    s.service.path = textOr("path", s.service.path);
    s.appId = textOr("appId", "");
    s.apiToken = textOr("apiToken", "");
    // Entries that are not strings are skipped. The rest are lower-cased so they can match the
    // lower-cased host in isAllowedUpdateUrl.
    if (auto hosts = section.find("updateHosts"); hosts != section.end() && hosts->is_array()) {
        for (auto& h : *hosts)
            if (h.is_string()) s.updateHosts.push_back(lower(h.get<std::string>()));
    }
    bool schemeOk = s.service.scheme == "http" || s.service.scheme == "https";
    // Rejected cases: a scheme other than http or https, an empty host, a port outside 1 to 65535,
    // a path not starting with "/", or an id or token of the wrong length or with a non-hex
    // character. For example, a 23-digit id fails.
    if (!schemeOk || s.service.host.empty() || s.service.port <= 0 || s.service.port > 65535 ||
        s.service.path.empty() || s.service.path.front() != '/' || !isHex(s.appId, 24) || !isHex(s.apiToken, 32)) {
        platform::log::warning(kLog) << "the distribution settings are incomplete; no update check";
        return std::nullopt;
    }
    return s;
}

std::string DistributionSettings::latestUrl() const { return service.url(appId + "?apiToken=" + apiToken); }

std::optional<UpdateOffer> updateOfferFrom(const platform::HttpResponse& response, const std::string& localVersion) {
    if (response.outcome != platform::HttpOutcome::Success) return std::nullopt;
    // Parsed without exceptions, so malformed text gives a discarded value instead of throwing.
    nlohmann::ordered_json doc = nlohmann::ordered_json::parse(response.body, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    const auto* version = textMember(doc, "versionShort");
    // A missing or non-string version, or one that is not newer, means no offer. The changelog and
    // the address stay empty when absent or not strings.
    if (!version || !AppDelegate::isNewerVersion(version->get<std::string>(), localVersion)) return std::nullopt;
    UpdateOffer offer;
    offer.versionShort = version->get<std::string>();
    if (const auto* log = textMember(doc, "changelog")) offer.changelog = log->get<std::string>();
    if (const auto* url = textMember(doc, "update_url")) offer.updateUrl = url->get<std::string>();
    return offer;
}

bool isAllowedUpdateUrl(const std::string& url, const std::vector<std::string>& hosts) {
    constexpr std::string_view kScheme = "https://";
    if (url.size() <= kScheme.size() || lower(url.substr(0, kScheme.size())) != kScheme) return false;
    // Any space, control character, non-ASCII byte or backslash rejects the whole address.
    if (!std::all_of(url.begin(), url.end(), [](unsigned char c) { return c > 0x20 && c < 0x7f && c != '\\'; }))
        return false;
    std::string rest = url.substr(kScheme.size());
    // The authority runs up to the first "/", "?" or "#", or to the end of the address.
    std::string authority = rest.substr(0, rest.find_first_of("/?#"));
    // Any "@" (a user part) rejects the address.
    if (authority.empty() || authority.find('@') != std::string::npos) return false;
    std::string host = authority;
    // Text after the last colon must be 1 to 5 digits and is dropped; for example, "Dl.Host:8443"
    // leaves the host "dl.host".
    if (auto colon = authority.rfind(':'); colon != std::string::npos) {
        std::string port = authority.substr(colon + 1);
        if (port.empty() || port.size() > 5 ||
            !std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); }))
            return false;
        host = authority.substr(0, colon);
    }
    host = lower(host);
    return !host.empty() && std::find(hosts.begin(), hosts.end(), host) != hosts.end();
}

void checkForUpdate(const std::string& localVersion, std::function<void(std::optional<UpdateOffer>)> done) {
    auto config = AppConfig::current();
    // With no current configuration or no usable settings, done runs at once, before
    // checkForUpdate returns.
    auto settings = config ? DistributionSettings::fromConfig(*config) : std::nullopt;
    if (!settings) {
        done(std::nullopt);
        return;
    }
    platform::HttpRequest request;
    request.method = platform::HttpMethod::Get;
    request.url = settings->latestUrl();
    request.timeout = kCheckTimeout;
    // The body decides, whatever type the service declares.
    request.acceptableContentTypes.clear();
    request.caFile = config->caFile;
    platform::HttpClient::get(
        std::move(request), [localVersion, done = std::move(done)](platform::HttpResponse response) {
            auto offer = updateOfferFrom(response, localVersion);
            // Logs only the status and the offered version, not the request address, which carries
            // the token.
            platform::log::info(kLog) << "latest version: status " << static_cast<long long>(response.status)
                                      << (offer ? ", newer " + offer->versionShort : ", nothing newer");
            done(std::move(offer));
        });
}

}  // namespace app
