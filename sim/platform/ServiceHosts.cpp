/*
 * Answers the distribution service's latest-version requests and two plain web pages on the
 * platform simulator's HTTP server. The latest-version document lives in latestVersion_ under
 * mutex_, so tests can replace it while server threads read it. Each latest-version request is
 * recorded as a "LatestVersion" exchange, with faults and observer applied as for envelope
 * operations.
 */
#include "sim/platform/ServiceHosts.h"

#include <httplib.h>

#include "sim/platform/PlatformSim.h"
#include "sim/platform/WebPages.h"

namespace sim {

nlohmann::ordered_json defaultLatestVersion(const std::string& appId) {
    return {
        {"versionShort", "2.0.6"}, {"changelog", ""}, {"update_url", "https://127.0.0.1/apps/" + appId + "/install"}};
}

nlohmann::ordered_json PlatformSim::latestVersion() const {
    std::lock_guard lock(mutex_);
    return latestVersion_;
}

void PlatformSim::setLatestVersion(const nlohmann::ordered_json& document) {
    std::lock_guard lock(mutex_);
    latestVersion_ = document;
}

void PlatformSim::serveServiceHosts() {
    // The regex captures the trailing letters and digits as matches[1], the app id compared below.
    server_->Get(std::string(kLatestVersionPath) + "([0-9A-Za-z]+)",
                 [this](const httplib::Request& req, httplib::Response& res) {
                     SimExchange exchange;
                     exchange.operation = kLatestVersionOperation;
                     // The address without its query: the token is checked, not kept.
                     exchange.requestXml = req.path;
                     bool knownApp = req.matches[1] == options_.distributionAppId;
                     // The token is checked even for an unknown app, so the recorded exchange
                     // still says whether it matched.
                     exchange.signatureValid = req.get_param_value("apiToken") == options_.distributionApiToken;
                     // An unknown app gets 404 before the token matters: a wrong app with a wrong
                     // token is 404, not 401.
                     if (!knownApp) {
                         res.status = 404;
                         res.set_content(R"({"error":"not found"})", "application/json");
                     } else if (!exchange.signatureValid) {
                         res.status = 401;
                         res.set_content(R"({"error":"unauthorized"})", "application/json");
                     } else {
                         // latestVersion() takes mutex_ itself, so it must run outside the lock
                         // taken below; std::mutex is not recursive.
                         res.set_content(latestVersion().dump(), "application/json");
                     }
                     if (auto faults = faults_.forRequest(kLatestVersionOperation)) {
                         if (faults->delay) faults_.hold(*faults->delay);
                         res.status = faults->httpStatus;
                         // A fault keeps the body already set unless it gives its own.
                         res.set_content(faults->body ? *faults->body : res.body, faults->contentType);
                     }
                     exchange.replyBody = res.body;
                     exchange.httpStatus = res.status;
                     std::function<void(const SimExchange&)> observer;
                     {
                         std::lock_guard lock(mutex_);
                         std::size_t bytes = exchange.requestXml.size() + exchange.replyBody.size();
                         exchanges_.push(exchange, bytes);
                         observer = observer_;
                     }
                     // The observer is copied under the lock but called outside it, so it may call
                     // back into the simulator.
                     if (observer) observer(exchange);
                 });
    server_->Get(kAdvertiserArticlePage, [](const httplib::Request& req, httplib::Response& res) {
        // The id is escaped before it goes into the page.
        std::string article = req.get_param_value("id");
        res.set_content(
            "<html><head><meta charset=\"utf-8\"><title>商户生活</title></head><body>"
            "<h1>商户生活</h1><p>第 " +
                htmlEscape(article) + " 期：小店收款的三个窍门。</p></body></html>",
            "text/html; charset=utf-8");
    });
    server_->Get(kLendingLandingPage, [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(
            "<html><head><meta charset=\"utf-8\"><title>借款</title></head><body>"
            "<h1>小额借款</h1><p>推荐来源：" +
                htmlEscape(req.get_param_value("regsourceid")) + "</p></body></html>",
            "text/html; charset=utf-8");
    });
}

}  // namespace sim
