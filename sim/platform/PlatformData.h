// The simulated platform's records in SQLite: merchants with their balances, sessions and
// verification codes, orders, bank cards and quick-pay cards, bound readers, messages,
// transaction records and the merchant's goods. Every statement binds its values.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/platform/SimDb.h"

namespace sim {

// The merchant a new store is seeded with: verified (authenFlag "3"), with a balance, cards,
// a bound reader, messages, records and goods.
struct SeedMerchant {
    static constexpr const char* kMobile = "13800138000";
    static constexpr const char* kPassword = "123456";
    static constexpr const char* kName = "张三";
    static constexpr const char* kCertPid = "110101199003070011";
    static constexpr const char* kBalance = "100000";                      // fen
    static constexpr const char* kCardPin = "123456";                      // the PIN of every card the platform knows
    static constexpr const char* kWithdrawalCard = "6222020200112233446";  // bind type "01", verified
    static constexpr const char* kTransferCard = "6217000010012345677";    // bind type "02"
    static constexpr const char* kCreditCard = "6225880112233441";         // bind type "04"
    static constexpr const char* kAuthenFlag = "3";                        // verified
    // The serial of the merchant's bound reader, the name the simulated Itavo BLE reader advertises.
    static constexpr const char* kBoundReader = "KT00000001";
};

// A second merchant, registered but not yet verified (authenFlag "0"), without balance or cards.
struct NewMerchant {
    static constexpr const char* kMobile = "13800138001";
    static constexpr const char* kPassword = "123456";
    static constexpr const char* kName = "王五";
};

// Banks, provinces and cities the pickers offer. A city's code starts with its province's.
struct Bank {
    const char* id;
    const char* name;
};
inline constexpr Bank kBanks[] = {{"102", "工商银行"}, {"105", "建设银行"}, {"308", "招商银行"}};
struct Place {
    const char* code;
    const char* name;
    const char* parent;  // empty for a province
};
inline constexpr Place kPlaces[] = {
    {"11", "北京", ""},       {"31", "上海", ""},       {"44", "广东", ""},       {"45", "广西", ""},
    {"1100", "北京市", "11"}, {"3100", "上海市", "31"}, {"4401", "广州市", "44"}, {"4403", "深圳市", "44"},
    {"4501", "南宁市", "45"}, {"4503", "桂林市", "45"},
};
// The city where each bank has two branches of one name (the second and third), told apart by id.
inline constexpr const char* kTwinBranchCity = "4401";

// The customer-service number the platform announces, and the one a simulated run shows.
inline constexpr const char* kHotline = "4000000000";

// Kinds of transaction record, as the record list's filter names them.
inline constexpr const char* kRecordSpending = "1";
inline constexpr const char* kRecordIncome = "2";
inline constexpr const char* kRecordWithdrawal = "3";

// What the mobile-data lookup answers for a number it serves: the province and operator, and
// the plans on sale (size in MB, price in yuan). Numbers of the block kOtherOperatorPrefix are
// another operator's, in another province, with plans of their own; numbers of the block
// kUnservedPrefix, and anything that is not 11 digits starting with 1, are not served.
struct DataPlan {
    const char* flowsize;
    const char* amount;
    const char* productdesc;
};
inline constexpr DataPlan kDataPlans[] = {{"30", "5", "30M全国流量,当月有效"},
                                          {"100", "9.80", "100M全国流量,当月有效"},
                                          {"500", "20", "500M全国流量,当月有效"}};
inline constexpr const char* kDataProvince = "广东";
inline constexpr const char* kDataOperator = "运营商甲";
inline constexpr DataPlan kOtherOperatorPlans[] = {{"50", "9", "50M全国流量,当月有效"},
                                                   {"1024", "30", "1G全国流量,当月有效"}};
inline constexpr const char* kOtherOperatorProvince = "北京";
inline constexpr const char* kOtherOperator = "运营商乙";
inline constexpr const char* kOtherOperatorPrefix = "139";
inline constexpr const char* kUnservedPrefix = "170";

// The code every verification-code request "sends".
inline constexpr const char* kSmsCode = "123456";
// The setting that makes a quick-pay application with a bound card ask for the code too ("1").
inline constexpr const char* kQuickPayBoundSmsSetting = "quickPayBoundSms";

namespace data {

// Makes the tables a store lacks (all of a new one's; those added since an older store was made).
void createSchema(SimDb& db);
// Fills a store that was never seeded with the seed's merchants and their cards, reader,
// messages, records and goods; a store seeded before is left as it is. False when the seed
// could not be written (nothing of it is then).
bool seed(SimDb& db);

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
// Appends a transaction record of `kind` (kRecord…) for the merchant; returns its id. The fee
// is 0.6 % of the amount (fen, rounded down); a withdrawal's is withdrawalFee() of a next-day
// one, the kind the withdrawal form quotes and sends.
std::string addRecord(SimDb& db, const std::string& mobile, const char* kind, const std::string& title,
                      const std::string& transName, long long amount, const std::string& payType,
                      const std::string& payer, const std::string& payee);

// The fee of a withdrawal of `amount` fen: next-day withdrawals are free; same-day ones cost
// 0.5 % plus 2 yuan.
long long withdrawalFee(long long amount, bool nextDay);

// The bank of an id, or of a name; null when unknown.
const Bank* bankById(std::string_view id);
const Bank* bankByName(std::string_view name);
// The province or city of a code; null when unknown.
const Place* place(std::string_view code);
// A bank's branches in a city: its main office and a first sub-branch, and in kTwinBranchCity a
// second sub-branch of the same name. An id is the bank's id, the city's code and a five-digit serial.
struct Branch {
    std::string id;
    std::string name;
    const Bank* bank = nullptr;
    const Place* province = nullptr;
    const Place* city = nullptr;
};
std::vector<Branch> branches(const Bank& bank, const Place& city);
std::optional<Branch> branchById(std::string_view id);
// Card numbers: the Luhn check digit holds (12 to 19 digits); a credit card (the simulator's
// rule: numbers starting with 4, 5 or 6225). Its kind as a card list shows it.
bool luhn(const std::string& number);
bool isCredit(const std::string& number);
const char* cardKind(const std::string& number);
// A card number with all but the first six and the last four digits hidden.
std::string maskedCardNumber(const std::string& number);
// Fen as yuan text with two decimals: 74 → "0.74".
std::string yuan(long long fen);
// Now as "yyyyMMdd" and "HHmmss" on the platform clock.
std::string today();
// The day `days` before today as "yyyyMMdd".
std::string daysAgo(int days);
std::string timeOfDay();

}  // namespace data
}  // namespace sim
