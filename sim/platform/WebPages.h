// The web pages the application opens, served by the payment platform simulator on its own
// port: the operation manual (with a frame of common questions), the fee explanation, the usage
// agreement, the user agreement (filled with the names of its query) and the company's web
// site (reached through a redirection).
#pragma once

#include <string>

namespace httplib {
class Server;
}

namespace sim {

// Paths of the pages, as the application's configuration names them.
inline constexpr const char* kManualPage = "/get/help/recharge/index.html";
inline constexpr const char* kManualFramePage = "/get/help/recharge/faq.html";
inline constexpr const char* kRatePage = "/lnr1/download/rate/rate_lnr.html";
inline constexpr const char* kUsageAgreementPage = "/lanorel/protocol-1.html";
inline constexpr const char* kUserAgreementPage = "/agreement";
inline constexpr const char* kCompanyPage = "/company";
inline constexpr const char* kCompanyHomePage = "/company/index.html";

// Adds the GET routes of the pages to `server` (before any catch-all route).
void serveWebPages(httplib::Server& server);

// `text` with &, <, >, " and ' written as character references.
std::string htmlEscape(const std::string& text);

}  // namespace sim
