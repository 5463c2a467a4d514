/*
 * Sets up and queries the simulators' SQLite store: it creates the schema, seeds one demo merchant
 * with cards, messages, records and goods, and manages sessions and SMS codes. It also holds pure
 * helpers for bank and branch lookup, card checks and money formatting. Dates come from the wall
 * clock in local time as yyyymmdd and hhmmss text. Branch ids are built and parsed from the kBanks
 * and kPlaces tables, so branchById only accepts ids that branches would produce. seed must follow
 * createSchema, since it inserts into those tables.
 */
#include "sim/platform/PlatformData.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <openssl/rand.h>

#include "platform/core/Clock.h"
#include "platform/text/Hex.h"

namespace sim::data {
namespace {

// Formats the wall clock, minus `before`, in local time; 32 characters hold the short formats used
// here.
std::string localTime(const char* format, std::chrono::hours before = {}) {
    std::time_t t = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(platform::wallNow() - before));
    std::tm parts{};
    localtime_r(&t, &parts);
    char text[32];
    std::strftime(text, sizeof text, format, &parts);
    return text;
}

}  // namespace

std::string today() { return localTime("%Y%m%d"); }
std::string timeOfDay() { return localTime("%H%M%S"); }
// Subtracts 24 hours per day and takes the local date, so daysAgo(2) is the date 48 hours back.
std::string daysAgo(int days) { return localTime("%Y%m%d", std::chrono::hours(24 * days)); }

void createSchema(SimDb& db) {
    // Every statement uses IF NOT EXISTS, so running this on an existing store changes nothing.
    db.exec(
        "CREATE TABLE IF NOT EXISTS merchants (mobile TEXT PRIMARY KEY, password TEXT, user_name TEXT,"
        " user_type TEXT, customer_id TEXT, real_name TEXT, cert_pid TEXT, authen_flag TEXT, head_pic TEXT,"
        " id_photo TEXT, id_front TEXT, id_back TEXT, balance INTEGER, cash_balance INTEGER, psam_id TEXT,"
        " email TEXT, address TEXT);"
        "CREATE TABLE IF NOT EXISTS sessions (token TEXT PRIMARY KEY, mobile TEXT);"
        "CREATE TABLE IF NOT EXISTS sms (mobile TEXT PRIMARY KEY, code TEXT);"
        "CREATE TABLE IF NOT EXISTS orders (order_id TEXT PRIMARY KEY, mobile TEXT, merchant_id TEXT,"
        " product_id TEXT, amount INTEGER, description TEXT, remark TEXT, commodity_ids TEXT, pay_tool TEXT,"
        " status TEXT, paid_by TEXT);"
        "CREATE TABLE IF NOT EXISTS bank_cards (card_idx INTEGER PRIMARY KEY AUTOINCREMENT, mobile TEXT,"
        " account_no TEXT, holder TEXT, bank_name TEXT, bank_id TEXT, bind_type TEXT, province TEXT, city TEXT,"
        " province_id TEXT, city_id TEXT, branch_name TEXT);"
        "CREATE TABLE IF NOT EXISTS quick_cards (bind_id TEXT PRIMARY KEY, mobile TEXT, card_no TEXT,"
        " bank_name TEXT, holder TEXT, id_card TEXT, phone TEXT);"
        "CREATE TABLE IF NOT EXISTS terminals (device_id TEXT, psam_id TEXT, mobile TEXT);"
        "CREATE TABLE IF NOT EXISTS messages (msg_id INTEGER PRIMARY KEY, mobile TEXT, title TEXT, detail TEXT,"
        " send_time TEXT, has_remind TEXT DEFAULT '0');"
        "CREATE TABLE IF NOT EXISTS records (record_id INTEGER PRIMARY KEY AUTOINCREMENT, mobile TEXT, title TEXT,"
        " trans_name TEXT, amount INTEGER, pay_type TEXT, status TEXT, fee INTEGER, payer TEXT, payee TEXT,"
        " date TEXT, time TEXT, kind TEXT);"
        "CREATE TABLE IF NOT EXISTS goods (commodity_id INTEGER PRIMARY KEY AUTOINCREMENT, mobile TEXT, icon TEXT,"
        " title TEXT, price TEXT, amount TEXT);"
        "CREATE TABLE IF NOT EXISTS verified_cards (card_no TEXT PRIMARY KEY);"
        "CREATE TABLE IF NOT EXISTS card_checks (mobile TEXT PRIMARY KEY, card_no TEXT);"
        "CREATE TABLE IF NOT EXISTS signatures (order_id TEXT, mobile TEXT, pic_sign TEXT, longitude TEXT,"
        " latitude TEXT);"
        "CREATE TABLE IF NOT EXISTS pictures (path TEXT PRIMARY KEY, hex TEXT);");
}

namespace {

// Set, in the same transaction as the seed, once a store holds it.
constexpr const char* kSeededSetting = "seeded";

// The branch id must resolve through branchById, since its fields are read without a check; the
// bank, province and city names and codes all come from that branch.
void seedCard(SimDb& db, const std::string& mobile, const char* number, const char* bindType, const char* branchId) {
    auto branch = branchById(branchId);
    db.query(
        "INSERT INTO bank_cards (mobile, account_no, holder, bank_name, bank_id, bind_type, province, city,"
        " province_id, city_id, branch_name) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
        {mobile, number, SeedMerchant::kName, branch->bank->name, branch->id, bindType, branch->province->name,
         branch->city->name, branch->province->code, branch->city->code, branch->name});
}

// Runs in the seed's transaction, which a failed statement spoils.
void seedRows(SimDb& db) {
    const std::string m = SeedMerchant::kMobile;
    // ?3 fills both user_name and real_name, and ?5 fills both balance and cash_balance.
    db.query(
        "INSERT INTO merchants (mobile, password, user_name, user_type, customer_id, real_name,"
        " cert_pid, authen_flag, balance, cash_balance, email, address) VALUES"
        " (?1, ?2, ?3, '01', 'C0000001', ?3, ?4, ?6, ?5, ?5, 'merchant@example.com', '北京市东城区')",
        {m, SeedMerchant::kPassword, SeedMerchant::kName, SeedMerchant::kCertPid, SeedMerchant::kBalance,
         SeedMerchant::kAuthenFlag});
    // A second merchant with no identity data and zero balances.
    db.query(
        "INSERT INTO merchants (mobile, password, user_name, user_type, customer_id, real_name,"
        " cert_pid, authen_flag, balance, cash_balance, email, address) VALUES"
        " (?1, ?2, ?3, '01', 'C0000002', '', '', '0', 0, 0, '', '')",
        {NewMerchant::kMobile, NewMerchant::kPassword, NewMerchant::kName});
    seedCard(db, m, SeedMerchant::kWithdrawalCard, "01", "102110000001");
    seedCard(db, m, SeedMerchant::kTransferCard, "02", "105310000002");
    seedCard(db, m, SeedMerchant::kCreditCard, "04", "308110000001");
    // ?1 also fills the phone column, so the quick card's phone is the merchant's mobile.
    db.query("INSERT INTO quick_cards VALUES ('QB0001', ?1, ?2, '工商银行', ?3, ?4, ?1)",
             {m, SeedMerchant::kWithdrawalCard, SeedMerchant::kName, SeedMerchant::kCertPid});
    db.query("INSERT INTO terminals VALUES (?2, '825700000000001', ?1)", {m, SeedMerchant::kBoundReader});
    db.query("INSERT INTO verified_cards VALUES (?1)", {SeedMerchant::kWithdrawalCard});
    // Oldest first, on the days before the seeding; the newest asks the application for a reminder.
    struct Message {
        const char* title;
        const char* detail;
        int daysAgo;
        const char* time;
        const char* remind;
    };
    const Message messages[] = {{"欢迎使用", "感谢您注册成为我们的商户。", 3, "090000", "0"},
                                {"费率调整", "自下月起刷卡费率调整为0.6%。", 2, "100000", "0"},
                                {"系统维护", "本周日凌晨系统维护两小时。", 1, "073000", "1"}};
    // send_time is the yyyymmdd date followed by the hhmmss time, 14 characters in all.
    for (const auto& msg : messages)
        db.query("INSERT INTO messages (mobile, title, detail, send_time, has_remind) VALUES (?1, ?2, ?3, ?4, ?5)",
                 {m, msg.title, msg.detail, daysAgo(msg.daysAgo) + msg.time, msg.remind});
    // Through addRecord, each record gets today's date and time and a fee worked out from its
    // kind.
    addRecord(db, m, kRecordIncome, "刷卡收款", "消费", 12345, "刷卡", "李四", SeedMerchant::kName);
    addRecord(db, m, kRecordWithdrawal, "余额提现", "提现", 5000, "余额", SeedMerchant::kName, SeedMerchant::kName);
    addRecord(db, m, kRecordSpending, "话费充值", "消费", 3000, "余额", SeedMerchant::kName, "平台");
    db.query(
        "INSERT INTO goods (mobile, icon, title, price, amount) VALUES (?1, '/pic/goods/seed1.png',"
        " '矿泉水', '2.00', '100'), (?1, '/pic/goods/seed2.png', '面包', '5.00', '20')",
        {m});
}

}  // namespace

bool seed(SimDb& db) {
    // Seeded whole or not at all, so a store cut short while seeding is seeded again at its next
    // opening; the mark is read in the same transaction, so of two simulators opening a new
    // store together only the first seeds it.
    return db.transaction([&] {
        // A store that already has the mark is left alone, and the transaction still completes.
        if (db.setting(kSeededSetting)) return;
        seedRows(db);
        db.setSetting(kSeededSetting, "1");
    });
}

std::string newToken() {
    unsigned char bytes[16];
    // The 16 random bytes become a 32-character hexadecimal token.
    RAND_bytes(bytes, sizeof bytes);
    return platform::text::toHex(platform::ByteView(bytes, sizeof bytes));
}

std::optional<std::string> sessionMobile(SimDb& db, const std::string& token) {
    auto rows = db.query("SELECT mobile FROM sessions WHERE token = ?1", {token});
    // A missing row and a NULL mobile both give no session.
    if (!rows || rows->empty() || !rows->front()[0]) return std::nullopt;
    return rows->front()[0];
}

std::string openSession(SimDb& db, const std::string& mobile) {
    std::string token = newToken();
    // Each call adds a new token; earlier sessions of the same mobile stay in the table.
    db.query("INSERT INTO sessions (token, mobile) VALUES (?1, ?2)", {token, mobile});
    return token;
}

bool merchantExists(SimDb& db, const std::string& mobile) {
    auto rows = db.query("SELECT 1 FROM merchants WHERE mobile = ?1", {mobile});
    return rows && !rows->empty();
}

std::optional<std::string> merchant(SimDb& db, const std::string& mobile, const std::string& column) {
    static const char* const kColumns[] = {"password", "user_name",   "user_type", "customer_id", "real_name",
                                           "cert_pid", "authen_flag", "head_pic",  "balance",     "cash_balance",
                                           "psam_id",  "email",       "address"};
    bool known = false;
    // Only column names in this list ever reach the SQL text built below; any other name returns
    // nothing.
    for (const char* c : kColumns) known = known || column == c;
    if (!known) return std::nullopt;
    auto rows = db.query("SELECT " + column + " FROM merchants WHERE mobile = ?1", {mobile});
    if (!rows || rows->empty()) return std::nullopt;
    // An empty optional also comes back when the merchant exists but the column is NULL.
    return rows->front()[0];
}

void issueSmsCode(SimDb& db, const std::string& mobile) {
    // Every mobile gets the same fixed code kSmsCode, replacing any code issued before.
    db.query("INSERT INTO sms (mobile, code) VALUES (?1, ?2) ON CONFLICT(mobile) DO UPDATE SET code = excluded.code",
             {mobile, kSmsCode});
}

bool smsCodeMatches(SimDb& db, const std::string& mobile, const std::string& code) {
    auto rows = db.query("SELECT code FROM sms WHERE mobile = ?1", {mobile});
    // A NULL or missing code never matches.
    return rows && !rows->empty() && rows->front()[0] == code;
}

std::string addRecord(SimDb& db, const std::string& mobile, const char* kind, const std::string& title,
                      const std::string& transName, long long amount, const std::string& payType,
                      const std::string& payer, const std::string& payee) {
    // Withdrawals are charged withdrawalFee with next-day settlement, which is 0; every other kind
    // pays 0.6%, rounded down: 12345 fen gives 74070 / 1000 = 74.
    long long fee = std::string_view(kind) == kRecordWithdrawal ? withdrawalFee(amount, true) : amount * 6 / 1000;
    auto rows = db.query(
        "INSERT INTO records (mobile, title, trans_name, amount, pay_type, status, fee, payer, payee, date, time,"
        " kind) VALUES (?1, ?2, ?3, ?4, ?5, '成功', ?6, ?7, ?8, ?9, ?10, ?11) RETURNING record_id",
        {mobile, title, transName, std::to_string(amount), payType, std::to_string(fee), payer, payee, today(),
         timeOfDay(), kind});
    // Returns the new record_id as text, or "" if the insert gave no row.
    return rows && !rows->empty() ? rows->front()[0].value_or("") : "";
}

// Same-day withdrawals pay 0.5% plus 200 fen: 10000 fen gives 50 + 200 = 250; next-day ones pay
// nothing.
long long withdrawalFee(long long amount, bool nextDay) { return nextDay ? 0 : amount * 5 / 1000 + 200; }

const Bank* bankById(std::string_view id) {
    for (const Bank& b : kBanks)
        if (id == b.id) return &b;
    return nullptr;
}

const Bank* bankByName(std::string_view name) {
    for (const Bank& b : kBanks)
        if (name == b.name) return &b;
    return nullptr;
}

const Place* place(std::string_view code) {
    for (const Place& p : kPlaces)
        if (code == p.code) return &p;
    return nullptr;
}

// Each branch id is the bank id, the city code and a five-digit serial: serial 1 gives the suffix
// "00001". The city kTwinBranchCity gets three branches and every other city gets two.
std::vector<Branch> branches(const Bank& bank, const Place& city) {
    static const char* const kNames[] = {"分行营业部", "第一支行", "第一支行"};
    std::vector<Branch> out;
    int count = std::string_view(city.code) == kTwinBranchCity ? 3 : 2;
    for (int serial = 1; serial <= count; ++serial) {
        char digits[6];
        std::snprintf(digits, sizeof digits, "%05d", serial);
        out.push_back({std::string(bank.id) + city.code + digits,
                       std::string(bank.name) + city.name + kNames[serial - 1], &bank, place(city.parent), &city});
    }
    return out;
}

std::optional<Branch> branchById(std::string_view id) {
    // Twelve characters: three for the bank, four for the city and five for the serial.
    if (id.size() != 12) return std::nullopt;
    const Bank* bank = bankById(id.substr(0, 3));
    const Place* city = place(id.substr(3, 4));
    // A Place whose parent code is empty is refused, so only cities with a parent region match.
    if (!bank || !city || !*city->parent) return std::nullopt;
    // Rebuilds the city's branches and picks the one with this exact id, which also checks the
    // serial.
    for (Branch& b : branches(*bank, *city))
        if (b.id == id) return b;
    return std::nullopt;
}

bool luhn(const std::string& number) {
    // Only 12 to 19 characters are accepted, and every one must be a digit.
    if (number.size() < 12 || number.size() > 19) return false;
    int sum = 0;
    for (std::size_t i = 0; i < number.size(); ++i) {
        char ch = number[number.size() - 1 - i];
        if (ch < '0' || ch > '9') return false;
        int d = ch - '0';
        // From the rightmost digit, every second digit is doubled and reduced by 9 when over 9: 7
        // becomes 14 and then 5.
        if (i % 2 == 1) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
        sum += d;
    }
    return sum % 10 == 0;
}

bool isCredit(const std::string& number) {
    // Decided by prefix alone: numbers starting "4", "5" or "6225" count as credit cards.
    return number.starts_with("4") || number.starts_with("5") || number.starts_with("6225");
}

const char* cardKind(const std::string& number) { return isCredit(number) ? "信用卡" : "储蓄卡"; }

std::string maskedCardNumber(const std::string& number) {
    if (number.size() <= 10) return number;
    // Keeps the first 6 and last 4 digits: a 16-digit number gets 6 asterisks in between, and
    // numbers of 10 or fewer digits are shown whole.
    return number.substr(0, 6) + std::string(number.size() - 10, '*') + number.substr(number.size() - 4);
}

std::string yuan(long long fen) {
    char text[32];
    // The sign is printed apart from the absolute value, so 12345 gives "123.45" and -5 gives
    // "-0.05".
    std::snprintf(text, sizeof text, "%s%lld.%02lld", fen < 0 ? "-" : "", std::llabs(fen) / 100, std::llabs(fen) % 100);
    return text;
}

}  // namespace sim::data
