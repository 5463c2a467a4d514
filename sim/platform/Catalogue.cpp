// Registration of the catalogue: the token and element checks every operation passes first.
#include "sim/platform/Catalogue.h"

#include "platform/log/Log.h"
#include "sim/platform/Credentials.h"
#include "sim/platform/Pictures.h"
#include "sim/platform/PlatformData.h"
#include "sim/platform/PlatformSim.h"
#include "sim/platform/SimKeys.h"

namespace sim {
namespace {

// Maps the three fixed rules to the literal token each one demands. The session and
// sessionMobileNo rules get null, which sends checkToken past the fixed-token branch to the
// session checks.
const char* fixedToken(TokenRule rule) {
    switch (rule) {
        case TokenRule::fixed0000:
            return "0000";
        case TokenRule::fixed0001:
            return "0001";
        case TokenRule::fixed0002:
            return "0002";
        default:
            return nullptr;
    }
}

// Checks the token; returns false with the refusal set in the reply.
bool checkToken(const OperationSpec& spec, const Envelope& request, Reply& reply, SimDb& db, std::string& mobile) {
    // A missing token or phone attribute reads as empty text, so the comparisons below simply fail
    // and nothing dereferences a null pointer.
    std::string token = request.attribute("token") ? *request.attribute("token") : "";
    std::string phone = request.attribute("phone") ? *request.attribute("phone") : "";
    if (const char* fixed = fixedToken(spec.token)) {
        if (token == fixed) return true;
        reply.setCode(kBadFixedTokenCode, "令牌错误");
        return false;
    }
    // An empty token is refused here even when the phone is empty too. The merchant must also
    // exist in the database, not only match the envelope's phone.
    if (spec.token == TokenRule::sessionMobileNo) {
        // The goods editor sends the merchant's number as its token.
        if (!token.empty() && token == phone && data::merchantExists(db, phone)) {
            mobile = phone;
            return true;
        }
    } else if (auto owner = data::sessionMobile(db, token); owner && *owner == phone) {
        mobile = *owner;
        return true;
    }
    // Both session rules end here on failure, so every session refusal carries the code that sends
    // the client back to sign-in.
    reply.setCode(kSessionEndedCode, "登录已失效,请重新登录");
    return false;
}

void registerSpecs(PlatformSim& sim, std::span<const OperationSpec> specs) {
    for (const OperationSpec& spec : specs) {
        // The lambda captures spec by reference, so each span passed in must point at storage that
        // lives as long as sim keeps the operation.
        sim.addOperation(spec.name, [&spec](const Envelope& request, Reply& reply, PlatformSim& sim) {
            Call call{request, reply, sim, {}};
            // The token is checked before the fields, so a request with a bad token and missing
            // fields gets the token refusal. call.mobile is filled here for the handler to use.
            if (!checkToken(spec, request, reply, sim.db(), call.mobile)) return;
            // Fields are checked in table order, and the first missing one is named in the
            // refusal. The handler runs only when all of them are present.
            for (const std::string& field : spec.fields) {
                if (!request.child(field)) {
                    reply.setCode(kMissingFieldCode, "缺少字段: " + field);
                    return;
                }
            }
            spec.handler(call);
        });
    }
}

}  // namespace

// The same refusal is set whether decryption yields nothing or the block fails its layout for the
// account. The caller only has to return when it gets nothing.
std::optional<std::string> readPassword(Call& call, std::string_view element, const std::string& account) {
    auto block = call.keys().decrypt(SimKeys::kPassword, call.field(element));
    auto password = block ? readPasswordBlock(*block, account) : std::nullopt;
    if (!password) call.fail(kBadCredentialCode, "密码数据无效");
    return password;
}

std::optional<std::string> readCardPin(Call& call, const std::string& account) {
    auto block = call.keys().decrypt(SimKeys::kPin, call.field("cardPassword"));
    auto pin = block ? readPinBlock(*block, account) : std::nullopt;
    if (!pin) call.fail(kBadCredentialCode, "密码数据无效");
    return pin;
}

// At most 15 digits keeps the value below 10^15, far inside long long, so the loop cannot
// overflow. For example "1250" gives 1250 and "007" gives 7, while "" or "12a" give nothing.
std::optional<long long> amountOf(const std::string& digits) {
    if (digits.empty() || digits.size() > 15) return std::nullopt;
    long long value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

SimDb& Call::db() const { return sim.db(); }

const SimKeys& Call::keys() const { return sim.keys(); }

std::string Call::picture(const std::string& path) const { return pictureAddress(sim.baseUrl(), path); }

void registerCatalogue(PlatformSim& sim) {
    // The schema is created before seeding. Seeding is tried only on an open database, and a
    // failed seed is logged while registration still goes ahead.
    data::createSchema(sim.db());
    if (sim.db().isOpen() && !data::seed(sim.db())) platform::log::error("sim") << "the seed could not be written";
    registerSpecs(sim, accountOperations());
    registerSpecs(sim, paymentOperations());
    registerSpecs(sim, orderOperations());
}

}  // namespace sim
