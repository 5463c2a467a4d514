// Orders, the merchant's goods, bank cards and places, transaction records, withdrawals,
// data top-up plans and rates.
#include <atomic>
#include <span>

#include "platform/text/Hex.h"
#include "sim/platform/Catalogue.h"
#include "sim/platform/Pictures.h"
#include "sim/platform/PlatformData.h"

namespace sim {
namespace {

using data::merchant;

// Gives empty text for a column that holds no value, so callers can place any column straight into
// a reply.
std::string str(const std::optional<std::string>& value) { return value.value_or(""); }

// Turns each row into an object whose keys come from `keys` in order, the i-th key taking column
// i. A failed query reads as no rows and gives an empty list. Each row must have at least as many
// columns as there are keys.
Json rowsToList(const std::optional<std::vector<SimDb::Row>>& rows, std::initializer_list<const char*> keys) {
    Json list = Json::array();
    for (const auto& r : rows.value_or(std::vector<SimDb::Row>{})) {
        Json item = Json::object();
        std::size_t i = 0;
        for (const char* key : keys) item[key] = str(r[i++]);
        list.push_back(std::move(item));
    }
    return list;
}

// Refuses an amount that is missing, unreadable, zero or negative before anything is stored.
void requestOrder(Call& c) {
    auto amount = amountOf(c.field("orderAmt"));
    if (!amount || *amount <= 0) return c.fail(kRefusedCode, "订单金额错误");
    // The counter is shared by every call and survives between requests.
    static std::atomic<int> counter{0};
    // The id is today's date, the time of day and a six-digit suffix. `%` binds before `+`, so the
    // suffix is 100000 plus the counter modulo 100000. For example, counter 1 gives "100001",
    // counter 99999 gives "199999" and counter 100000 gives "100000".
    std::string orderId = data::today() + data::timeOfDay() + std::to_string(100000 + ++counter % 100000);
    // The values follow the table's column order. The row starts 'unpaid' because payableOrder in
    // the payment operations pays only unpaid orders. The pay tool stored here decides which
    // payment road may later pay it.
    c.db().query("INSERT INTO orders VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 'unpaid', '')",
                 {orderId, c.field("mobileNo"), c.field("merchantId"), c.field("productId"), std::to_string(*amount),
                  c.field("orderDesc"), c.field("orderRemark"), c.field("commodityIDs"), c.field("payTool")});
    // The reply echoes the order. realAmt is the same as orderAmt because nothing is discounted.
    c.top("orderId", orderId);
    c.top("orderAmt", std::to_string(*amount));
    c.top("orderDesc", c.field("orderDesc"));
    c.top("realAmt", std::to_string(*amount));
    c.top("merchantId", c.field("merchantId"));
    c.top("productId", c.field("productId"));
}

// The merchant's goods, newest first. Each entry carries the platform's own keys and, for the
// goods records, the same values under the catalogue's keys (productId, image, name,
// marketPrice in yuan, discount). An empty page is a success with an empty list.
void commodityList(Call& c) {
    // "01": older than lastDataID; otherwise newer than firstDataID (0: the first page).
    bool older = c.field("requestType") == "01";
    // The page size falls back to 20 when dataSize is missing or unreadable.
    std::string size = std::to_string(amountOf(c.field("dataSize")).value_or(20));
    // The two queries differ only in the id comparison. The bound id falls back to 0, so "newer
    // than 0" returns the newest page.
    auto rows =
        c.db().query(older ? "SELECT commodity_id, icon, title, price, amount FROM goods WHERE mobile = ?1 AND"
                             " commodity_id < CAST(?2 AS INTEGER) ORDER BY commodity_id DESC LIMIT CAST(?3 AS INTEGER)"
                           : "SELECT commodity_id, icon, title, price, amount FROM goods WHERE mobile = ?1 AND"
                             " commodity_id > CAST(?2 AS INTEGER) ORDER BY commodity_id DESC LIMIT CAST(?3 AS INTEGER)",
                     {c.field("mobileNo"),
                      std::to_string(amountOf(c.field(older ? "lastDataID" : "firstDataID")).value_or(0)), size});
    Json list = Json::array();
    for (const auto& r : rows.value_or(std::vector<SimDb::Row>{})) {
        // The stored icon path is turned into a picture address once and used under both key sets.
        std::string id = str(r[0]), icon = c.picture(str(r[1])), title = str(r[2]), price = str(r[3]),
                    amount = str(r[4]);
        list.push_back({{"commodityID", id},
                        {"icon", icon},
                        {"title", title},
                        {"price", price},
                        {"amount", amount},
                        {"productId", id},
                        {"image", icon},
                        {"name", title},
                        {"marketPrice", price},
                        {"discount", amount}});
    }
    c.data({{"list", list}});
}

// A goods photo arrives as the hexadecimal text of its PNG; it is kept as a picture and the
// goods point at its path. Nothing (and the refusal set) when the text is no picture.
std::optional<std::string> storedIcon(Call& c) {
    // Text that is not hexadecimal, or that decodes to no bytes, is refused here, before anything
    // is stored.
    auto bytes = platform::text::fromHex(c.field("icon"));
    if (!bytes || bytes->empty()) {
        c.fail(kRefusedCode, "商品图片无效");
        return std::nullopt;
    }
    // The decoded bytes are handed over as a string view over the buffer, which lives until the
    // call returns.
    return storePicture(c.db(), kGoodsPicturePath,
                        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

// storedIcon has already set the refusal, so no goods row is written. commodity_id is left for the
// database to assign.
void addCommodity(Call& c) {
    auto icon = storedIcon(c);
    if (!icon) return;
    c.db().query("INSERT INTO goods (mobile, icon, title, price, amount) VALUES (?1, ?2, ?3, ?4, ?5)",
                 {c.field("mobileNo"), *icon, c.field("title"), c.field("price"), c.field("amount")});
}

// The mobile number in the condition limits the deletion to that merchant's goods. No matching row
// still answers success.
void deleteCommodity(Call& c) {
    c.db().query("DELETE FROM goods WHERE mobile = ?1 AND commodity_id = CAST(?2 AS INTEGER)",
                 {c.field("mobileNo"), c.field("commodityID")});
}

// Changes the fields sent; data.iconUrl is the address of the goods' picture afterwards.
void editCommodity(Call& c) {
    // Uses c.mobile rather than the mobileNo field for the lookup and both updates.
    std::string id = c.field("commodityID");
    auto rows =
        c.db().query("SELECT icon FROM goods WHERE mobile = ?1 AND commodity_id = CAST(?2 AS INTEGER)", {c.mobile, id});
    // Checking first that the goods exist also yields the current icon path, which is kept when no
    // new photo is sent.
    if (!rows || rows->empty()) return c.fail(kNotFoundCode, "商品不存在");
    std::string icon = str(rows->front()[0]);
    // Whether a new photo is stored depends on the icon field being present, not on its value.
    if (c.request.child("icon")) {
        auto stored = storedIcon(c);
        if (!stored) return;
        icon = *stored;
    }
    // icon and amount are written on every edit.
    c.db().query("UPDATE goods SET icon = ?3, amount = ?4 WHERE mobile = ?1 AND commodity_id = CAST(?2 AS INTEGER)",
                 {c.mobile, id, icon, c.field("amount")});
    // Fields the editor leaves out keep their values.
    for (const char* column : {"title", "price"})
        if (c.request.child(column))
            c.db().query(std::string("UPDATE goods SET ") + column +
                             " = ?3 WHERE mobile = ?1 AND"
                             " commodity_id = CAST(?2 AS INTEGER)",
                         {c.mobile, id, c.field(column)});
    // Reports the address of the new picture when one was stored, otherwise of the old one.
    c.data({{"iconUrl", c.picture(icon)}});
}

// The merchant's cards of one bind type, in the order they were bound: at most cardNum of them
// after the card index cardIdx ("0": from the first).
void bankCardList(Call& c) {
    // cardIdx falls back to 0 and cardNum to 10. Because card_idx must exceed cardIdx, a caller
    // pages on by sending the last index it received.
    auto rows = c.db().query(
        "SELECT account_no, holder, bank_name, card_idx, province, city, bank_id, province_id, city_id,"
        " branch_name FROM bank_cards WHERE mobile = ?1 AND bind_type = ?2 AND card_idx > CAST(?3 AS INTEGER)"
        " ORDER BY card_idx LIMIT CAST(?4 AS INTEGER)",
        {c.mobile, c.field("bindType"), std::to_string(amountOf(c.field("cardIdx")).value_or(0)),
         std::to_string(amountOf(c.field("cardNum")).value_or(10))});
    Json list = Json::array();
    for (const auto& r : rows.value_or(std::vector<SimDb::Row>{})) {
        // Column 6 is bank_id, which bankCardBind fills with the branch id. Its first three
        // characters pick the bank picture: an id "123456" gives kBankPicturePath + "123.png".
        std::string branchId = str(r[6]);
        list.push_back({{"accountNo", str(r[0])},
                        {"name", str(r[1])},
                        {"bankName", str(r[2])},
                        {"remark", data::cardKind(str(r[0]))},
                        {"iconUrl", c.picture(std::string(kBankPicturePath) + branchId.substr(0, 3) + ".png")},
                        {"cardIdx", str(r[3])},
                        {"bankProvince", str(r[4])},
                        {"bankProviceId", str(r[7])},
                        {"bankCity", str(r[5])},
                        {"bankCityId", str(r[8])},
                        {"branchBankName", str(r[9])},
                        {"branchBankId", branchId},
                        {"flagInfo", "0"}});
    }
    // A merchant with no cards of that bind type gets a success with an empty list.
    c.data({{"resultBean", list}});
}

void citiesCode(Call& c) {
    // Without a province: the provinces; with one: its cities.
    std::string province = c.field("provinceCode");
    // The presence of provinceCode, not its value, chooses between the province list and a city
    // list. Provinces are the places whose parent is empty.
    bool cities = c.request.child("provinceCode") != nullptr;
    Json list = Json::array();
    for (const Place& p : kPlaces)
        if (cities ? province == p.parent : *p.parent == '\0')
            list.push_back(cities ? Json{{"cityName", p.name}, {"cityCode", p.code}}
                                  : Json{{"provinceName", p.name}, {"provinceCode", p.code}});
    // A province code that no place names as its parent gives an empty list, which is answered as
    // not found.
    if (cities && list.empty()) return c.fail(kNotFoundCode, "省份不存在");
    c.data({{"resultBean", list}});
}

// Lists every bank in the catalogue, each with a picture named by its id.
void bankHeadQuarter(Call& c) {
    Json list = Json::array();
    for (const Bank& b : kBanks)
        list.push_back({{"bankNameShort", b.name},
                        {"bankId", b.id},
                        {"iconUrl", c.picture(std::string(kBankPicturePath) + b.id + ".png")}});
    c.data({{"resultBean", list}});
}

// The bank's branches in the chosen city.
void bankBranch(Call& c) {
    // All three choices are required before any lookup is done.
    std::string bankId = c.field("bankId"), provinceId = c.field("bankProvinceId"), cityId = c.field("bankCityId");
    if (provinceId.empty() || cityId.empty() || bankId.empty()) return c.fail(kRefusedCode, "请先选择省份、城市和银行");
    const Bank* bank = data::bankById(bankId);
    const Place* city = data::place(cityId);
    // The city must lie in the province that was sent. Otherwise, like an unknown bank or city,
    // the answer is not found.
    if (!bank || !city || provinceId != city->parent) return c.fail(kNotFoundCode, "没有该银行在此城市的网点");
    Json list = Json::array();
    for (const auto& branch : data::branches(*bank, *city))
        list.push_back({{"bankName", branch.name}, {"bankId", branch.id}});
    c.data({{"resultBean", list}});
}

// Binds a card under its bind type at the branch `bankId`: the card carries that branch's bank,
// province and city.
void bankCardBind(Call& c) {
    // The account must be at least 12 characters long, and its first 15 characters (or all of
    // them, if shorter) must read as a number.
    std::string account = c.field("accountNo");
    if (c.field("bankId").empty() || account.size() < 12 || !amountOf(account.substr(0, 15)))
        return c.fail(kRefusedCode, "银行卡信息不完整");
    // The field named bankId carries a branch id. The bank, province, city and their codes stored
    // on the card all come from that branch, not from the request.
    auto branch = data::branchById(c.field("bankId"));
    if (!branch) return c.fail(kNotFoundCode, "开户网点不存在");
    // The holder is the merchant's real name. The bind type is read from the field "bandType", as
    // spelled in the spec. card_idx is left for the database to assign.
    c.db().query(
        "INSERT INTO bank_cards (mobile, account_no, holder, bank_name, bank_id, bind_type, province, city,"
        " province_id, city_id, branch_name) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
        {c.mobile, account, str(merchant(c.db(), c.mobile, "real_name")), branch->bank->name, branch->id,
         c.field("bandType"), branch->province->name, branch->city->name, branch->province->code, branch->city->code,
         branch->name});
}

// Only the session merchant's own card can be removed. An unknown index still answers success.
void bankCardUnbind(Call& c) {
    c.db().query("DELETE FROM bank_cards WHERE mobile = ?1 AND card_idx = CAST(?2 AS INTEGER)",
                 {c.mobile, c.field("cardIdx")});
}

// Builds the record's picture path from its kind: kind "2" gives kRecordPicturePath + "2.png".
std::string recordIcon(const std::string& kind) { return std::string(kRecordPicturePath) + kind + ".png"; }

// The merchant's records, newest first, filtered by kind: "1" spending, "2" income, "3"
// withdrawals; any other filter ("0") lists all. No row answers "8895".
void recordList(Call& c) {
    bool older = c.field("requestType") == "01";
    std::string size = std::to_string(amountOf(c.field("msgSize")).value_or(20));
    std::string filter = c.field("filter");
    // Any other filter is cleared to empty, and the `?4 = ''` test then lets every kind through.
    if (filter != kRecordSpending && filter != kRecordIncome && filter != kRecordWithdrawal) filter.clear();
    auto rows = c.db().query(
        older ? "SELECT record_id, time, title, date, amount, kind FROM records WHERE mobile = ?1 AND"
                " (?4 = '' OR kind = ?4) AND record_id < CAST(?2 AS INTEGER) ORDER BY record_id DESC"
                " LIMIT CAST(?3 AS INTEGER)"
              : "SELECT record_id, time, title, date, amount, kind FROM records WHERE mobile = ?1 AND"
                " (?4 = '' OR kind = ?4) AND record_id > CAST(?2 AS INTEGER) ORDER BY record_id DESC"
                " LIMIT CAST(?3 AS INTEGER)",
        {c.mobile, std::to_string(amountOf(c.field(older ? "lastMsgID" : "firstMsgID")).value_or(0)), size, filter});
    Json list = Json::array();
    for (const auto& r : rows.value_or(std::vector<SimDb::Row>{}))
        list.push_back({{"recordID", str(r[0])},
                        {"time", str(r[1])},
                        {"title", str(r[2])},
                        {"date", str(r[3])},
                        {"amount", str(r[4])},
                        {"icon", c.picture(recordIcon(str(r[5])))}});
    // The empty list is still sent beside the no-records code.
    if (list.empty()) c.reply.setCode(kNoRecordsCode, "没有记录");
    c.data({{"resultBean", list}});
}

// One record; the amount in fen, the fee in yuan (the details screen shows it undivided).
void recordDetail(Call& c) {
    auto rows = c.db().query(
        "SELECT trans_name, payer, payee, amount, fee, status, pay_type, time, date, kind FROM records"
        " WHERE mobile = ?1 AND record_id = CAST(?2 AS INTEGER)",
        {c.mobile, c.field("recordID")});
    // The mobile number in the query keeps one merchant from reading another merchant's record.
    if (!rows || rows->empty()) return c.fail(kNotFoundCode, "记录不存在");
    const auto& r = rows->front();
    c.data({{"resultBean",
             {{"transName", str(r[0])},
              {"payUserName", str(r[1])},
              {"receiptsUserName", str(r[2])},
              {"amount", str(r[3])},
              {"fee", data::yuan(amountOf(str(r[4])).value_or(0))},
              {"status", str(r[5])},
              {"payType", str(r[6])},
              {"localTime", str(r[7])},
              {"localDate", str(r[8])},
              {"icon", c.picture(recordIcon(str(r[9])))}}}});
}

// Lists the session merchant's terminals, each as a device id and a PSAM id.
void myPos(Call& c) {
    auto rows = c.db().query("SELECT device_id, psam_id FROM terminals WHERE mobile = ?1", {c.mobile});
    c.data({{"resultBean", rowsToList(rows, {"deviceId", "psamId"})}});
}

void mezraCash(Call& c) {
    // When readPassword gives nothing, the handler returns without a reply of its own.
    auto password = readPassword(c, "password", c.mobile);
    if (!password) return;
    // The checks run in this order: password, SMS code, amount, card, then balance. No balance is
    // touched until all of them pass.
    if (merchant(c.db(), c.mobile, "password") != password) return c.fail(kRefusedCode, "支付密码错误");
    if (!data::smsCodeMatches(c.db(), c.mobile, c.field("mobileMac"))) return c.fail(kRefusedCode, "验证码错误");
    auto amount = amountOf(c.field("cashAmt"));
    if (!amount || *amount <= 0) return c.fail(kRefusedCode, "提现金额错误");
    auto card = c.db().query("SELECT account_no FROM bank_cards WHERE mobile = ?1 AND card_idx = CAST(?2 AS INTEGER)",
                             {c.mobile, c.field("cardIdx")});
    if (!card || card->empty()) return c.fail(kNotFoundCode, "提现银行卡不存在");
    // The amount is checked against the withdrawable balance only. A missing value reads as 0, so
    // any positive amount is then refused.
    if (amountOf(str(merchant(c.db(), c.mobile, "cash_balance"))).value_or(0) < *amount)
        return c.fail(kRefusedCode, "可提现余额不足");
    // Both balances drop by the same amount, mirroring credit in the payment operations, which
    // raises both.
    c.db().query("UPDATE merchants SET balance = balance - ?2, cash_balance = cash_balance - ?2 WHERE mobile = ?1",
                 {c.mobile, std::to_string(*amount)});
    // The merchant's user name is both payer and payee of the withdrawal record.
    data::addRecord(c.db(), c.mobile, kRecordWithdrawal, "余额提现", "提现", *amount, "余额",
                    str(merchant(c.db(), c.mobile, "user_name")), str(merchant(c.db(), c.mobile, "user_name")));
}

// Gives the same bank and pay mode whatever the request carries.
void creditInfo(Call& c) {
    c.top("bankId", "308");
    c.top("bankName", "招商银行");
    c.top("payMode", "01");
}

void tradeFlow(Call& c) {
    std::string number = c.field("mobileNo");
    // A number is served only when it has 11 digits, starts with "1" and does not start with
    // kUnservedPrefix.
    bool supported = number.size() == 11 && number[0] == '1' &&
                     number.find_first_not_of("0123456789") == std::string::npos &&
                     !number.starts_with(kUnservedPrefix);
    // An unsupported number is answered as data carrying result code "8897", with empty operator
    // info and no plans, not as a failed call.
    if (!supported)
        return c.data({{"result", {{"resultCode", "8897"}, {"message", "号码不支持"}}},
                       {"ispinfo", Json::object()},
                       {"tfinfo", Json::array()}});
    const bool other = number.starts_with(kOtherOperatorPrefix);
    Json plans = Json::array();
    // Numbers with the other operator's prefix get that operator's plan table. All other numbers
    // get the default table.
    for (const auto& p : other ? std::span<const DataPlan>(kOtherOperatorPlans) : std::span<const DataPlan>(kDataPlans))
        plans.push_back({{"flowsize", p.flowsize}, {"amount", p.amount}, {"productdesc", p.productdesc}});
    c.data({{"result", {{"resultCode", "0000"}, {"message", ""}}},
            {"ispinfo",
             {{"provincename", other ? kOtherOperatorProvince : kDataProvince},
              {"isptype", other ? kOtherOperator : kDataOperator}}},
            {"tfinfo", std::move(plans)}});
}

void feeRate(Call& c) {
    auto money = amountOf(c.field("money"));
    if (!money) return c.fail(kRefusedCode, "金额错误");
    // Sends tradeDelay "1" to the fee calculation as true; any other value as false.
    c.data({{"counterFee", std::to_string(data::withdrawalFee(*money, c.field("tradeDelay") == "1"))}});
}

// Each entry gives the operation name, its token rule, the request fields it reads, and its
// handler.
const OperationSpec kSpecs[] = {
    {"RequestOrder",
     TokenRule::session,
     {"mobileNo", "merchantId", "productId", "orderAmt", "orderDesc", "orderRemark", "commodityIDs", "payTool"},
     requestOrder},
    {"CommodityList",
     TokenRule::fixed0000,
     {"mobileNo", "firstDataID", "lastDataID", "dataSize", "requestType"},
     commodityList},
    {"AddCommodity", TokenRule::fixed0000, {"mobileNo", "icon", "title", "price", "amount"}, addCommodity},
    {"DeleteCommodity", TokenRule::fixed0000, {"mobileNo", "commodityID"}, deleteCommodity},
    {"EditCommodity", TokenRule::sessionMobileNo, {"mobileNo", "commodityID", "amount"}, editCommodity},
    {"GetBankCardList2", TokenRule::session, {"mobileNo", "bindType", "cardIdx", "cardNum"}, bankCardList},
    {"CitiesCode", TokenRule::session, {}, citiesCode},
    {"GetBankHeadQuarter", TokenRule::fixed0000, {}, bankHeadQuarter},
    {"GetBankBranch",
     TokenRule::session,
     {"bankProvinceId", "bankCityId", "condition", "offset", "bankId"},
     bankBranch},
    {"BankCardBind", TokenRule::session, {"mobileNo", "bankId", "accountNo", "bandType"}, bankCardBind},
    {"BankCardUnBind", TokenRule::session, {"mobileNo", "cardIdx"}, bankCardUnbind},
    {"RecordList",
     TokenRule::session,
     {"mobileNo", "firstMsgID", "lastMsgID", "msgSize", "requestType", "filter"},
     recordList},
    {"RecordDetail", TokenRule::session, {"mobile", "mobileNo", "recordID", "time"}, recordDetail},
    {"MyPos", TokenRule::session, {"mobileNo"}, myPos},
    {"MezraCash",
     TokenRule::session,
     {"cashAmt", "password", "cardIdx", "mobileNo", "cardTag", "mobileMac", "encodeType", "cashType"},
     mezraCash},
    {"QueryCreditInfo", TokenRule::session, {"mobileNo", "realName", "accountNo"}, creditInfo},
    {"TradeFlow", TokenRule::fixed0000, {"mobileNo"}, tradeFlow},
    {"GetFeerate", TokenRule::fixed0000, {"mobileNo", "versionStatus", "tradeDelay", "money"}, feeRate},
};

}  // namespace

// The table is static, so the returned span stays valid for the whole program.
std::span<const OperationSpec> orderOperations() { return kSpecs; }

}  // namespace sim
