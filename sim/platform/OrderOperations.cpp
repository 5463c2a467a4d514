// Orders, the merchant's goods, bank cards and places, transaction records, withdrawals,
// data top-up plans and rates.
#include <atomic>

#include "sim/platform/Catalogue.h"
#include "sim/platform/PlatformData.h"

namespace sim {
namespace {

using data::merchant;

std::string str(const std::optional<std::string>& value) { return value.value_or(""); }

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

void requestOrder(Call& c) {
    auto amount = amountOf(c.field("orderAmt"));
    if (!amount || *amount <= 0) return c.fail(kRefusedCode, "订单金额错误");
    static std::atomic<int> counter{0};
    std::string orderId = data::today() + data::timeOfDay() + std::to_string(100000 + ++counter % 100000);
    c.db().query("INSERT INTO orders VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 'unpaid', '')",
                 {orderId, c.field("mobileNo"), c.field("merchantId"), c.field("productId"), std::to_string(*amount),
                  c.field("orderDesc"), c.field("orderRemark"), c.field("commodityIDs"), c.field("payTool")});
    c.top("orderId", orderId);
    c.top("orderAmt", std::to_string(*amount));
    c.top("orderDesc", c.field("orderDesc"));
    c.top("realAmt", std::to_string(*amount));
    c.top("merchantId", c.field("merchantId"));
    c.top("productId", c.field("productId"));
}

void commodityList(Call& c) {
    // "01": older than lastDataID; otherwise newer than firstDataID (0: the first page).
    bool older = c.field("requestType") == "01";
    std::string size = std::to_string(amountOf(c.field("dataSize")).value_or(20));
    auto rows =
        c.db().query(older ? "SELECT commodity_id, icon, title, price, amount FROM goods WHERE mobile = ?1 AND"
                             " commodity_id < CAST(?2 AS INTEGER) ORDER BY commodity_id DESC LIMIT CAST(?3 AS INTEGER)"
                           : "SELECT commodity_id, icon, title, price, amount FROM goods WHERE mobile = ?1 AND"
                             " commodity_id > CAST(?2 AS INTEGER) ORDER BY commodity_id DESC LIMIT CAST(?3 AS INTEGER)",
                     {c.field("mobileNo"),
                      std::to_string(amountOf(c.field(older ? "lastDataID" : "firstDataID")).value_or(0)), size});
    Json list = rowsToList(rows, {"commodityID", "icon", "title", "price", "amount"});
    if (list.empty()) c.reply.setCode(kNoRecordsCode, "没有商品");
    c.data({{"list", list}});
}

void addCommodity(Call& c) {
    c.db().query("INSERT INTO goods (mobile, icon, title, price, amount) VALUES (?1, ?2, ?3, ?4, ?5)",
                 {c.field("mobileNo"), c.field("icon"), c.field("title"), c.field("price"), c.field("amount")});
}

void deleteCommodity(Call& c) {
    c.db().query("DELETE FROM goods WHERE mobile = ?1 AND commodity_id = CAST(?2 AS INTEGER)",
                 {c.field("mobileNo"), c.field("commodityID")});
}

void editCommodity(Call& c) {
    std::string id = c.field("commodityID");
    auto rows =
        c.db().query("SELECT icon FROM goods WHERE mobile = ?1 AND commodity_id = CAST(?2 AS INTEGER)", {c.mobile, id});
    if (!rows || rows->empty()) return c.fail(kNotFoundCode, "商品不存在");
    // Fields the editor leaves out keep their values.
    for (const char* column : {"icon", "title", "price", "amount"})
        if (c.request.child(column))
            c.db().query(std::string("UPDATE goods SET ") + column +
                             " = ?3 WHERE mobile = ?1 AND"
                             " commodity_id = CAST(?2 AS INTEGER)",
                         {c.mobile, id, c.field(column)});
    auto icon = c.db().query("SELECT icon FROM goods WHERE commodity_id = CAST(?1 AS INTEGER)", {id});
    c.data({{"iconUrl", icon && !icon->empty() ? str(icon->front()[0]) : ""}});
}

void bankCardList(Call& c) {
    auto rows = c.db().query(
        "SELECT account_no, holder, bank_name, card_idx, province, city, bank_id FROM bank_cards"
        " WHERE mobile = ?1 AND bind_type = ?2 ORDER BY card_idx",
        {c.mobile, c.field("bindType")});
    Json list = Json::array();
    for (const auto& r : rows.value_or(std::vector<SimDb::Row>{}))
        list.push_back({{"accountNo", str(r[0])},
                        {"name", str(r[1])},
                        {"bankName", str(r[2])},
                        {"remark", ""},
                        {"iconUrl", "http://127.0.0.1/bank/" + str(r[6]) + ".png"},
                        {"cardIdx", str(r[3])},
                        {"bankProvince", str(r[4])},
                        {"bankProviceId", "11"},
                        {"bankCity", str(r[5])},
                        {"bankCityId", "1100"},
                        {"branchBankName", str(r[2]) + "北京分行"},
                        {"branchBankId", str(r[6])},
                        {"flagInfo", "0"}});
    c.data({{"resultBean", list}});
}

struct Place {
    const char* code;
    const char* name;
    const char* parent;
};
constexpr Place kPlaces[] = {
    {"11", "北京", ""},       {"31", "上海", ""},       {"44", "广东", ""},       {"1100", "北京市", "11"},
    {"3100", "上海市", "31"}, {"4401", "广州市", "44"}, {"4403", "深圳市", "44"},
};

void citiesCode(Call& c) {
    // Without a province: the provinces; with one: its cities.
    std::string province = c.field("provinceCode");
    bool cities = c.request.child("provinceCode") != nullptr;
    Json list = Json::array();
    for (const Place& p : kPlaces)
        if (cities ? province == p.parent : *p.parent == '\0')
            list.push_back(cities ? Json{{"cityName", p.name}, {"cityCode", p.code}}
                                  : Json{{"provinceName", p.name}, {"provinceCode", p.code}});
    if (cities && list.empty()) return c.fail(kNotFoundCode, "省份不存在");
    c.data({{"resultBean", list}});
}

void bankHeadQuarter(Call& c) {
    c.data({{"resultBean",
             Json::array(
                 {{{"bankNameShort", "工商银行"}, {"bankId", "102"}, {"iconUrl", "http://127.0.0.1/bank/102.png"}},
                  {{"bankNameShort", "招商银行"}, {"bankId", "308"}, {"iconUrl", "http://127.0.0.1/bank/308.png"}}})}});
}

void bankBranch(Call& c) {
    std::string bank = c.field("bankId");
    if (c.field("bankProvinceId").empty() || c.field("bankCityId").empty() || bank.empty())
        return c.fail(kRefusedCode, "请先选择省份、城市和银行");
    c.data({{"resultBean", Json::array({{{"bankName", "北京分行营业部"}, {"bankId", bank + "100000001"}},
                                        {{"bankName", "北京东城支行"}, {"bankId", bank + "100000002"}}})}});
}

void bankCardBind(Call& c) {
    std::string account = c.field("accountNo");
    if (c.field("bankId").empty() || account.size() < 12 || !amountOf(account.substr(0, 15)))
        return c.fail(kRefusedCode, "银行卡信息不完整");
    c.db().query(
        "INSERT INTO bank_cards (mobile, account_no, holder, bank_name, bank_id, bind_type, province, city)"
        " VALUES (?1, ?2, ?3, '工商银行', ?4, ?5, '北京', '北京')",
        {c.mobile, account, str(merchant(c.db(), c.mobile, "real_name")), c.field("bankId"), c.field("bandType")});
}

void bankCardUnbind(Call& c) {
    c.db().query("DELETE FROM bank_cards WHERE mobile = ?1 AND card_idx = CAST(?2 AS INTEGER)",
                 {c.mobile, c.field("cardIdx")});
}

void recordList(Call& c) {
    bool older = c.field("requestType") == "01";
    std::string size = std::to_string(amountOf(c.field("msgSize")).value_or(20));
    auto rows = c.db().query(
        older ? "SELECT record_id, time, title, date, amount FROM records WHERE mobile = ?1 AND"
                " record_id < CAST(?2 AS INTEGER) ORDER BY record_id DESC LIMIT CAST(?3 AS INTEGER)"
              : "SELECT record_id, time, title, date, amount FROM records WHERE mobile = ?1 AND"
                " record_id > CAST(?2 AS INTEGER) ORDER BY record_id DESC LIMIT CAST(?3 AS INTEGER)",
        {c.mobile, std::to_string(amountOf(c.field(older ? "lastMsgID" : "firstMsgID")).value_or(0)), size});
    Json list = rowsToList(rows, {"recordID", "time", "title", "date", "amount"});
    for (auto& row : list) row["icon"] = "http://127.0.0.1/record/pay.png";
    if (list.empty()) c.reply.setCode(kNoRecordsCode, "没有记录");
    c.data({{"resultBean", list}});
}

void recordDetail(Call& c) {
    auto rows = c.db().query(
        "SELECT trans_name, payer, payee, amount, fee, status, pay_type, time, date FROM records"
        " WHERE mobile = ?1 AND record_id = CAST(?2 AS INTEGER)",
        {c.mobile, c.field("recordID")});
    if (!rows || rows->empty()) return c.fail(kNotFoundCode, "记录不存在");
    Json bean = rowsToList(rows, {"transName", "payUserName", "receiptsUserName", "amount", "fee", "status", "payType",
                                  "localTime", "localDate"})
                    .at(0);
    bean["icon"] = "http://127.0.0.1/record/pay.png";
    c.data({{"resultBean", bean}});
}

void myPos(Call& c) {
    auto rows = c.db().query("SELECT device_id, psam_id FROM terminals WHERE mobile = ?1", {c.mobile});
    c.data({{"resultBean", rowsToList(rows, {"deviceId", "psamId"})}});
}

void mezraCash(Call& c) {
    auto password = readPassword(c, "password", c.mobile);
    if (!password) return;
    if (merchant(c.db(), c.mobile, "password") != password) return c.fail(kRefusedCode, "支付密码错误");
    if (!data::smsCodeMatches(c.db(), c.mobile, c.field("mobileMac"))) return c.fail(kRefusedCode, "验证码错误");
    auto amount = amountOf(c.field("cashAmt"));
    if (!amount || *amount <= 0) return c.fail(kRefusedCode, "提现金额错误");
    auto card = c.db().query("SELECT account_no FROM bank_cards WHERE mobile = ?1 AND card_idx = CAST(?2 AS INTEGER)",
                             {c.mobile, c.field("cardIdx")});
    if (!card || card->empty()) return c.fail(kNotFoundCode, "提现银行卡不存在");
    if (amountOf(str(merchant(c.db(), c.mobile, "cash_balance"))).value_or(0) < *amount)
        return c.fail(kRefusedCode, "可提现余额不足");
    c.db().query("UPDATE merchants SET balance = balance - ?2, cash_balance = cash_balance - ?2 WHERE mobile = ?1",
                 {c.mobile, std::to_string(*amount)});
    data::addRecord(c.db(), c.mobile, "余额提现", "提现", *amount, "余额", str(merchant(c.db(), c.mobile, "user_name")),
                    str(merchant(c.db(), c.mobile, "user_name")));
}

void creditInfo(Call& c) {
    c.top("bankId", "308");
    c.top("bankName", "招商银行");
    c.top("payMode", "01");
}

void tradeFlow(Call& c) {
    std::string number = c.field("mobileNo");
    bool supported = number.size() == 11 && number[0] == '1';
    c.data({{"result", {{"resultCode", supported ? "0000" : "8897"}, {"message", supported ? "" : "号码不支持"}}},
            {"ispinfo", {{"provincename", "北京"}, {"isptype", "移动"}}},
            {"tfinfo", Json::array({{{"flowsize", "100"}, {"amount", "5"}, {"productdesc", "100M全国流量"}},
                                    {{"flowsize", "500"}, {"amount", "20"}, {"productdesc", "500M全国流量"}}})}});
}

void feeRate(Call& c) {
    auto money = amountOf(c.field("money"));
    if (!money) return c.fail(kRefusedCode, "金额错误");
    // Next-day withdrawals are free; same-day ones cost 0.5% plus 2 yuan.
    long long fee = c.field("tradeDelay") == "1" ? 0 : *money * 5 / 1000 + 200;
    c.data({{"counterFee", std::to_string(fee)}});
}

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

std::span<const OperationSpec> orderOperations() { return kSpecs; }

}  // namespace sim
