// The simulated platform's records in SQLite: merchants with their balances, sessions and
// verification codes, orders, bank cards and quick-pay cards, bound readers, messages,
// transaction records and the merchant's goods. Every statement binds its values.
#pragma once

#include <optional>
#include <string>

#include "sim/platform/SimDb.h"

namespace sim {

// The merchant every fresh simulator knows.
struct SeedMerchant {
    static constexpr const char* kMobile = "13800138000";
    static constexpr const char* kPassword = "123456";
    static constexpr const char* kName = "张三";
    static constexpr const char* kCertPid = "110101199003070011";
    static constexpr const char* kBalance = "100000";  // fen
    static constexpr const char* kCardPin = "123456";
};

// The code every verification-code request "sends".
inline constexpr const char* kSmsCode = "123456";

namespace data {

void createSchema(SimDb& db);
void seed(SimDb& db);

// A new random token (32 upper-case hexadecimal digits).
std::string newToken();
// The merchant a session token belongs to.
std::optional<std::string> sessionMobile(SimDb& db, const std::string& token);
std::string openSession(SimDb& db, const std::string& mobile);
bool merchantExists(SimDb& db, const std::string& mobile);
// One column of the merchant's row.
std::optional<std::string> merchant(SimDb& db, const std::string& mobile, const std::string& column);
// Stores and checks verification codes.
void issueSmsCode(SimDb& db, const std::string& mobile);
bool smsCodeMatches(SimDb& db, const std::string& mobile, const std::string& code);
// Appends a transaction record for the merchant.
void addRecord(SimDb& db, const std::string& mobile, const std::string& title, const std::string& transName,
               long long amount, const std::string& payType, const std::string& payer, const std::string& payee);
// Now as "yyyyMMdd" and "HHmmss" on the platform clock.
std::string today();
std::string timeOfDay();

}  // namespace data
}  // namespace sim
