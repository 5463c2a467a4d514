// The simulator's answers to the application's operations, declared as tables: each entry
// names an operation, the token it must carry, the elements it must have, and a handler.
// The table's checks run before the handler: a wrong fixed token, a session token the
// platform does not know, or a missing element gets an error reply.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/platform/Envelope.h"
#include "sim/platform/SimDb.h"

namespace sim {

class PlatformSim;
class SimKeys;

using Json = nlohmann::ordered_json;

// Reply codes of the catalogue's own refusals (besides those of PlatformSim.h).
inline constexpr const char* kMissingFieldCode = "9004";
inline constexpr const char* kBadFixedTokenCode = "9005";
inline constexpr const char* kBadCredentialCode = "9006";
inline constexpr const char* kNotFoundCode = "9007";
inline constexpr const char* kRefusedCode = "9008";
inline constexpr const char* kSessionEndedCode = "0002";  // the client returns to sign-in
inline constexpr const char* kNoRecordsCode = "8895";

enum class TokenRule {
    fixed0000,        // "0000"
    fixed0001,        // "0001"
    fixed0002,        // "0002"
    session,          // a token the platform issued at sign-in, for the envelope's phone
    sessionMobileNo,  // the signed-in merchant's mobile number
};

// One request being answered.
struct Call {
    const Envelope& request;
    Reply& reply;
    PlatformSim& sim;
    std::string mobile;  // the signed-in merchant for session operations, else empty

    std::string field(std::string_view name) const { return request.value(name); }
    SimDb& db() const;
    const SimKeys& keys() const;
    void fail(const std::string& code, const std::string& desc) { reply.setCode(code, desc); }
    // <data> as JSON text.
    void data(const Json& json) { reply.setData(json); }
    // A plain element at the reply's top level.
    void top(const std::string& name, const std::string& value) { reply.root.set(name, value); }
    // The address a reply gives for a stored picture path (Pictures.h): the simulator's own.
    std::string picture(const std::string& path) const;
};

using Handler = void (*)(Call& call);

struct OperationSpec {
    const char* name;
    TokenRule token;
    std::vector<std::string> fields;  // elements that must be present
    Handler handler;
};

// The secret in a password or card-PIN block element, read with the platform's private key
// and checked against its layout for `account`; nothing (and the refusal set) when it fails.
std::optional<std::string> readPassword(Call& call, std::string_view element, const std::string& account);
std::optional<std::string> readCardPin(Call& call, const std::string& account);

// The integer value of a text of digits; nothing for anything else.
std::optional<long long> amountOf(const std::string& digits);

// The catalogue's parts.
std::span<const OperationSpec> accountOperations();
std::span<const OperationSpec> paymentOperations();
std::span<const OperationSpec> orderOperations();

// Creates the platform's tables, seeds the demo merchant and registers every operation.
void registerCatalogue(PlatformSim& sim);

}  // namespace sim
