// The operation builders of Request: one per server operation, each filling its request
// dictionary and sending it with its request-type code.
#include "app/gateway/Request.h"

namespace app {

namespace {
constexpr const char* kFixedToken = "0000";
}  // namespace

void Request::userAgreement() { requestWithDict(operation("UserAgreement", kFixedToken), RequestType::kUserAgreement); }

void Request::ClientUpdateInstrVersion(const std::string& instrVersion, const std::string& dateType) {
    auto dict = operation("ClientUpdate2", kFixedToken);
    dict.set("instrVersion", instrVersion);
    dict.set("dateType", dateType);
    requestWithDict(dict, RequestType::kClientUpdate2);
}

}  // namespace app
