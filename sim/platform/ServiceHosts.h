// The outside services the application's service home reaches, served by the payment platform
// simulator on its own port: the application-distribution service's latest-version document
// (GET "/apps/latest/<application id>?apiToken=<token>") and the two partners' pages (the
// advertiser's article "/index.php", the lending service's landing page "/landingcpsnew.html").
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace sim {

inline constexpr const char* kLatestVersionPath = "/apps/latest/";
// The exchange the simulator records for each request of the latest-version document.
inline constexpr const char* kLatestVersionOperation = "LatestVersion";
inline constexpr const char* kAdvertiserArticlePage = "/index.php";
inline constexpr const char* kLendingLandingPage = "/landingcpsnew.html";

// The application's identifier at the distribution service and its API token, as the default
// configuration names them (test values).
inline constexpr const char* kDistributionAppId = "5a1f0c3e9b7d2e4f6a8c0b1d";
inline constexpr const char* kDistributionApiToken = "3f9c2a7e5b1d4c8e9a0f6b2d7c4e1a5b";

// The document the simulator answers before a test sets another: the bundled version, no
// change log, an https address on the loopback host.
nlohmann::ordered_json defaultLatestVersion(const std::string& appId);

}  // namespace sim
