/*
 * Signs the seeded merchant in against the simulated platform, then asks for the account balance,
 * printing each reply. One Replies delegate collects every answer. Each exchange sends a request
 * and runs the main loop until the count of collected replies grows, then takes the newest as its
 * reply. The sign-in's fields are copied into the current session record before the balance
 * request is sent.
 */
#include "GatewayDemo.h"

#include <functional>
#include <memory>
#include <vector>

#include "app/config/AppConfig.h"
#include "app/data/UserBaseData.h"
#include "app/gateway/Request.h"
#include "app/gateway/ResponseData.h"
#include "platform/core/RunLoop.h"
#include "platform/core/TestLoop.h"
#include "platform/log/Redact.h"
#include "sim/platform/MallSim.h"
#include "sim/platform/PlatformData.h"
#include "sim/platform/PlatformSim.h"

namespace mpos {
namespace {

using Json = nlohmann::ordered_json;

// Keeps every reply with its request type, in the order they arrive.
class Replies : public app::ResponseData {
  public:
    void responseWithDict(const Json& dict, app::RequestTypeCode code) override { received.emplace_back(dict, code); }
    std::vector<std::pair<Json, app::RequestTypeCode>> received;
};

// Prints each entry of a reply, one a line; nested values as compact JSON. The session
// token is a secret and is never shown.
void print(std::ostream& out, const char* title, const Json& reply) {
    out << "== " << title << "\n";
    for (const auto& [key, value] : reply.items()) {
        // Strings print bare; other values print as compact JSON, so a number prints as 12 and an
        // object on one line.
        std::string text = value.is_string() ? value.get<std::string>() : value.dump();
        // Only the "token" key is redacted; every other field prints as received.
        if (key == "token") text = platform::log::redact(text, platform::log::Sensitivity::secret);
        out << "  " << key << ": " << text << "\n";
    }
}

}  // namespace

int runGatewayDemo(std::ostream& out, SimulatedWorld&) {
    auto replies = std::make_shared<Replies>();
    auto request = app::Request::initWithDelegate(replies);
    auto exchange = [&](const char* title, const std::function<void()>& send) {
        // The count before sending tells this reply apart from earlier ones.
        std::size_t before = replies->received.size();
        send();
        if (!platform::runMainUntil([&] { return replies->received.size() > before; })) {
            out << "== " << title << ": no reply\n";
            // An empty (null) JSON stands for no reply.
            return Json();
        }
        print(out, title, replies->received.back().first);
        return replies->received.back().first;
    };

    Json signIn = exchange("UserLogin (sign-in as the seeded merchant)", [&] {
        request->userLoginWithAccount(sim::SeedMerchant::kMobile, sim::SeedMerchant::kPassword);
    });
    // Only "0000" counts as success; the balance is asked for only after a successful sign-in.
    bool ok = signIn.value("respCode", "") == "0000";
    if (ok) {
        auto session = app::UserBaseData::current();
        session->setMobileNo(signIn.value("mobileNo", ""));
        session->setToken(signIn.value("token", ""));
        session->setUserName(signIn.value("userName", ""));
        session->setUserType(signIn.value("userType", ""));
        // The picture is set to an empty text rather than taken from the reply.
        session->setPic("");
        Json balance =
            exchange("MezraAcctEnquiry (account balance)", [&] { request->getVirtualAccountBalance("00", ""); });
        ok = balance.value("respCode", "") == "0000";
    }
    // Exit status 0 needs both exchanges answered with "0000"; anything else gives 1.
    return ok ? 0 : 1;
}

}  // namespace mpos
