// Card payment and balance, account payment, scan payment, quick pay, card checks and
// reader binding.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>
#include <string_view>

#include "platform/text/Hex.h"
#include "sim/platform/Catalogue.h"
#include "sim/platform/Credentials.h"
#include "sim/platform/Envelope.h"
#include "sim/platform/Pictures.h"
#include "sim/platform/PlatformData.h"
#include "sim/platform/SimKeys.h"

namespace sim {
namespace {

using data::merchant;

std::string str(const std::optional<std::string>& value) { return value.value_or(""); }

struct Order {
    std::string mobile;
    long long amount = 0;
    std::string status;
    std::string description;
    std::string payTool;
};

// The pay tools of the roads, each of which pays only orders created for it.
constexpr const char* kCardTool = "01";
constexpr const char* kAccountTool = "02";
constexpr const char* kQuickTool = "03";
constexpr const char* kScanTool = "11";

// The order `orderId` with the amount `orderAmt`, still unpaid; nothing (refusal set) otherwise.
// A road pays only orders created for its `payTool`: an order created for card ("01"), account
// ("02") or quick ("03") payment, or for one of the two code collections ("11" the payer's code
// scanned, "12" a code shown to the payer), is refused by the other roads. An order created
// with another tool, or none (the mall's), is not checked.
std::optional<Order> payableOrder(Call& c, const std::string& orderId, const std::string& orderAmt,
                                  const char* payTool) {
    auto rows =
        c.db().query("SELECT mobile, amount, status, description, pay_tool FROM orders WHERE order_id = ?1", {orderId});
    if (!rows || rows->empty()) {
        c.fail(kNotFoundCode, "订单不存在");
        return std::nullopt;
    }
    const auto& r = rows->front();
    Order order{str(r[0]), amountOf(str(r[1])).value_or(0), str(r[2]), str(r[3]), str(r[4])};
    if (order.status != "unpaid") {
        c.fail(kRefusedCode, "订单已支付");
        return std::nullopt;
    }
    if (amountOf(orderAmt) != order.amount) {
        c.fail(kRefusedCode, "订单金额不符");
        return std::nullopt;
    }
    static constexpr std::string_view kCheckedTools[] = {"01", "02", "03", "11", "12"};
    const bool checked =
        std::find(std::begin(kCheckedTools), std::end(kCheckedTools), order.payTool) != std::end(kCheckedTools);
    if (checked && order.payTool != payTool) {
        c.fail(kRefusedCode, "支付方式与订单不符");
        return std::nullopt;
    }
    return order;
}

void markPaid(Call& c, const std::string& orderId, const Order& order, const std::string& paidBy) {
    c.db().query("UPDATE orders SET status = 'paid', paid_by = ?2 WHERE order_id = ?1", {orderId, paidBy});
    c.top("orderId", orderId);
    c.top("orderAmt", std::to_string(order.amount));
    c.top("transDate", data::today());
    c.top("transTime", data::timeOfDay());
}

// Money received for the merchant: both balances grow and an income record is kept; its id.
std::string credit(Call& c, const Order& order, const char* defaultTitle, const std::string& payType) {
    c.db().query("UPDATE merchants SET balance = balance + ?2, cash_balance = cash_balance + ?2 WHERE mobile = ?1",
                 {c.mobile, std::to_string(order.amount)});
    return data::addRecord(c.db(), c.mobile, kRecordIncome,
                           order.description.empty() ? defaultTitle : order.description, "消费", order.amount, payType,
                           "持卡人", str(merchant(c.db(), c.mobile, "user_name")));
}

// The print text of a card payment: five items "key value" joined by ",". Each item is also a
// printed line, so it starts with the two characters of the printer's line attribute ("00":
// plain text). The keys are the texts the receipt looks its labels up by (each matched as a
// part of an item's key, the first match winning), so no key contains another; no value holds
// a blank or a ",".
std::string printInfo(const std::string& cardNumber, const std::string& serial) {
    std::string date = data::today(), time = data::timeOfDay();
    const std::pair<const char*, std::string> items[] = {
        {"交易类型", "消费"},
        {"日期", date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2)},
        {"时间", time.substr(0, 2) + ":" + time.substr(2, 2) + ":" + time.substr(4, 2)},
        {"持卡人卡号", cardNumber.empty() ? "-" : data::maskedCardNumber(cardNumber)},
        {"交易流水号", serial},
    };
    std::string out;
    for (const auto& [key, value] : items) out += (out.empty() ? "00" : ",00") + std::string(key) + " " + value;
    return out;
}

// The card last checked by the merchant's card check: the card being paid with.
std::string checkedCard(Call& c) {
    auto rows = c.db().query("SELECT card_no FROM card_checks WHERE mobile = ?1", {c.mobile});
    return rows && !rows->empty() ? str(rows->front()[0]) : "";
}

bool isHex(std::string_view text) {
    for (char ch : text)
        if (!std::isxdigit(static_cast<unsigned char>(ch))) return false;
    return true;
}

// A card-data text: one of the four tags, four upper-case hexadecimal digits giving the body's
// byte count, and a body of exactly that many bytes as hexadecimal.
bool wellFormedCardInfo(std::string_view info) {
    static constexpr std::string_view kTags[] = {"FF00", "FC00", "FD00", "FE00"};
    if (info.size() < 8 || std::find(std::begin(kTags), std::end(kTags), info.substr(0, 4)) == std::end(kTags))
        return false;
    std::string_view length = info.substr(4, 4), body = info.substr(8);
    for (char ch : length)
        if (!std::isdigit(static_cast<unsigned char>(ch)) && (ch < 'A' || ch > 'F')) return false;
    return std::stoul(std::string(length), nullptr, 16) * 2 == body.size() && isHex(body);
}

// The printer readers take the PIN themselves and carry its block inside the card data; the
// payment's own PIN block is then not the card's PIN.
bool readerTookThePin(std::string_view info) { return info.starts_with("FD") || info.starts_with("FE"); }

void cardPayment(Call& c) {
    std::string orderId = c.field("orderId");
    std::string info = c.field("cardInfo");
    if (!wellFormedCardInfo(info)) return c.fail(kBadCredentialCode, "卡数据无效");
    auto pin = readCardPin(c, orderId);
    if (!pin) return;
    if (!readerTookThePin(info) && *pin != SeedMerchant::kCardPin) return c.fail(kRefusedCode, "密码错误");
    auto order = payableOrder(c, orderId, c.field("orderAmt"), kCardTool);
    if (!order) return;
    std::string record = credit(c, *order, "刷卡收款", "刷卡");
    char serial[16];
    std::snprintf(serial, sizeof serial, "%06lld", amountOf(record).value_or(0) % 1000000);
    markPaid(c, orderId, *order, "card");
    c.top("printInfo", printInfo(checkedCard(c), serial));
}

void cardBalance(Call& c) {
    if (!readCardPin(c, c.field("orderId"))) return;
    c.top("balance", "888888");
}

void acctPay(Call& c) {
    std::string orderId = c.field("orderId");
    auto password = readPassword(c, "password", orderId);
    if (!password) return;
    std::string mobile = c.field("mobileNo");
    if (mobile != c.mobile || merchant(c.db(), mobile, "password") != password)
        return c.fail(kRefusedCode, "支付密码错误");
    if (!data::smsCodeMatches(c.db(), mobile, c.field("mobileMac"))) return c.fail(kRefusedCode, "验证码错误");
    auto order = payableOrder(c, orderId, c.field("orderAmt"), kAccountTool);
    if (!order) return;
    if (amountOf(str(merchant(c.db(), mobile, "balance"))).value_or(0) < order->amount)
        return c.fail(kRefusedCode, "账户余额不足");
    c.db().query(
        "UPDATE merchants SET balance = balance - ?2, cash_balance = max(0, cash_balance - ?2)"
        " WHERE mobile = ?1",
        {mobile, std::to_string(order->amount)});
    data::addRecord(c.db(), mobile, kRecordSpending, order->description.empty() ? "余额支付" : order->description,
                    "消费", order->amount, "余额", str(merchant(c.db(), mobile, "user_name")), "平台");
    markPaid(c, orderId, *order, "account");
}

// Collects an order with the payer's payment code: once, for the order's amount. The order
// number is echoed on a refusal too; the result screen shows it beside the refusal.
void codePay(Call& c) {
    std::string orderId = c.field("orderId");
    c.top("orderId", orderId);
    if (c.field("payAcc").empty()) return c.fail(kRefusedCode, "付款码无效");
    auto order = payableOrder(c, orderId, c.field("orderAmt"), kScanTool);
    if (!order) return;
    credit(c, *order, "扫码收款", "扫码");
    markPaid(c, orderId, *order, "code");
    c.reply.setCode("0000", "收款成功");
}

void codeOrderPic(Call& c) { c.top("codePic", "https://qr.example.com/pay?order=" + c.field("orderId")); }

std::string bankIcon(const std::string& bankName) {
    const Bank* bank = data::bankByName(bankName);
    return std::string(kBankPicturePath) + (bank ? bank->id : "000") + ".png";
}

void quickCards(Call& c) {
    auto rows = c.db().query("SELECT bind_id, card_no, bank_name FROM quick_cards WHERE mobile = ?1", {c.mobile});
    Json list = Json::array();
    for (const auto& r : rows.value_or(std::vector<SimDb::Row>{}))
        list.push_back({{"bindID", str(r[0])},
                        {"cardNo", str(r[1])},
                        {"bankName", str(r[2])},
                        {"iconUrl", c.picture(bankIcon(str(r[2])))}});
    bool none = list.empty();
    c.data({{"result", {{"resultCode", none ? kNoRecordsCode : "0000"}, {"message", none ? "没有绑定的银行卡" : ""}}},
            {"resultBean", list}});
}

void unbindQuickCard(Call& c) {
    c.db().query("DELETE FROM quick_cards WHERE mobile = ?1 AND bind_id = ?2", {c.mobile, c.field("bindID")});
}

using data::isCredit;
using data::luhn;

void quickCardQuery(Call& c) {
    std::string number = c.field("cardNo");
    c.top("cardType", isCredit(number) ? "2" : "1");
    c.top("isValid", luhn(number) ? "1" : "0");
    c.top("bankName", isCredit(number) ? "招商银行" : "工商银行");
}

void quickPayApply(Call& c) {
    auto block = c.keys().decrypt(SimKeys::kQuickPay, c.field("payInfo"));
    auto card = block ? readQuickPayBlock(*block) : std::nullopt;
    if (!card) return c.fail(kBadCredentialCode, "卡信息无效");
    std::string orderId = c.field("orderId");
    auto order = payableOrder(c, orderId, c.field("orderAmt"), kQuickTool);
    if (!order) return;
    std::string bindID = c.field("bindID");
    if (!bindID.empty()) {
        auto rows = c.db().query("SELECT 1 FROM quick_cards WHERE mobile = ?1 AND bind_id = ?2", {c.mobile, bindID});
        if (!rows || rows->empty()) return c.fail(kNotFoundCode, "绑定关系不存在");
        c.top("orderId", orderId);
        if (c.db().setting(kQuickPayBoundSmsSetting) == std::optional<std::string>("1")) {
            data::issueSmsCode(c.db(), c.mobile);
            c.top("smsConfirm", "1");
        }
        return;
    }
    if (!luhn(card->cardNo) || card->phone.empty()) return c.fail(kRefusedCode, "卡信息无效");
    c.db().query("INSERT OR REPLACE INTO quick_cards VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                 {"QB" + card->cardNo.substr(card->cardNo.size() - 4), c.mobile, card->cardNo,
                  isCredit(card->cardNo) ? "招商银行" : "工商银行", card->name, card->idCard, card->phone});
    data::issueSmsCode(c.db(), c.mobile);
    c.top("orderId", orderId);
    c.top("smsConfirm", "1");
}

void quickPayConfirm(Call& c) {
    std::string orderId = c.field("orderId");
    std::string code = c.field("validateCode");
    if (!code.empty() && !data::smsCodeMatches(c.db(), c.mobile, code)) return c.fail(kRefusedCode, "验证码错误");
    auto rows = c.db().query("SELECT amount FROM orders WHERE order_id = ?1", {orderId});
    if (!rows || rows->empty()) return c.fail(kNotFoundCode, "订单不存在");
    auto order = payableOrder(c, orderId, str(rows->front()[0]), kQuickTool);
    if (!order) return;
    credit(c, *order, "快捷支付", "快捷");
    markPaid(c, orderId, *order, "quick");
}

void quickPayMsg(Call& c) { data::issueSmsCode(c.db(), c.mobile); }

void signatureUpload(Call& c) {
    auto png = platform::text::fromHex(c.field("signPicAscii"));
    if (!png ||
        md5Upper(std::string_view(reinterpret_cast<const char*>(png->data()), png->size())) != c.field("picSign"))
        return c.fail(kRefusedCode, "签名图片校验失败");
    c.db().query("INSERT INTO signatures VALUES (?1, ?2, ?3, ?4, ?5)",
                 {c.field("orderId"), c.mobile, c.field("picSign"), c.field("longitude"), c.field("latitude")});
}

// The card check before a card payment: "1002" the card was verified (PIN next), "1003" it must
// be verified first. The card is remembered as the one the merchant is paid with.
void cardValidState(Call& c) {
    std::string card = c.field("cardNo");
    c.db().query(
        "INSERT INTO card_checks (mobile, card_no) VALUES (?1, ?2)"
        " ON CONFLICT(mobile) DO UPDATE SET card_no = excluded.card_no",
        {c.mobile, card});
    auto rows = c.db().query("SELECT 1 FROM verified_cards WHERE card_no = ?1", {card});
    bool verified = rows && !rows->empty();
    c.data({{"result",
             {{"resultCode", verified ? "1002" : "1003"}, {"message", verified ? "银行卡已认证" : "银行卡未认证"}}}});
}

// Card-holder verification: "1000" verified (the card check answers "1002" from then on),
// "1001" refused with the reason in the message.
void cardVerify(Call& c) {
    bool matches = merchant(c.db(), c.mobile, "real_name") == c.field("realName") && luhn(c.field("cardNo")) &&
                   c.field("certPid").size() >= 15;
    if (!matches) return c.data({{"result", {{"resultCode", "1001"}, {"message", "持卡人信息不符"}}}});
    c.db().query("INSERT OR IGNORE INTO verified_cards VALUES (?1)", {c.field("cardNo")});
    c.data({{"result", {{"resultCode", "1000"}, {"message", "认证成功"}}}});
}

void bindPsam(Call& c) {
    std::string code = c.field("organization");
    bool digits = std::all_of(code.begin(), code.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
    if (code.size() != 16 || !digits) return c.fail(kRefusedCode, "机构号格式错误");
    c.db().query("UPDATE merchants SET psam_id = ?2 WHERE mobile = ?1", {c.mobile, code});
}

void getPsam(Call& c) {
    std::string psam = str(merchant(c.db(), c.mobile, "psam_id"));
    c.data({{"result", {{"resultCode", psam.empty() ? kNoRecordsCode : "0000"}, {"message", ""}}}, {"psamid", psam}});
}

void bindTerminal(Call& c) {
    std::string mobile = c.field("mobileNo");
    std::string type = c.field("optType");
    Json result = {{"resultCode", "0000"}, {"message", "成功"}};
    if (type == "2") {
        auto taken = c.db().query("SELECT mobile FROM terminals WHERE device_id = ?1", {c.field("deviceId")});
        if (taken && !taken->empty())
            result = {{"resultCode", "7781"}, {"message", "该设备已被绑定"}};
        else
            c.db().query("INSERT INTO terminals VALUES (?1, ?2, ?3)", {c.field("deviceId"), c.field("psamId"), mobile});
    } else if (type == "3") {
        c.db().query("DELETE FROM terminals WHERE mobile = ?1 AND device_id = ?2", {mobile, c.field("deviceId")});
    } else if (type != "1") {
        return c.fail(kRefusedCode, "操作类型错误");
    }
    auto rows = c.db().query("SELECT psam_id, device_id, mobile FROM terminals WHERE mobile = ?1", {mobile});
    Json tsf = Json::array();
    for (const auto& r : rows.value_or(std::vector<SimDb::Row>{}))
        tsf.push_back({{"psamId", str(r[0])}, {"deviceId", str(r[1])}, {"mobileNo", str(r[2])}});
    c.data({{"optType", type}, {"tsf", tsf}, {"result", result}});
}

const std::vector<std::string> kCardFields = {"cardInfo",        "cardPassword", "ICCardInfo", "ICCardSerial",
                                              "ICCardValidDate", "merchantId",   "productId",  "orderId",
                                              "encodeType",      "mobileNo",     "orderAmt",   "payType"};

std::vector<std::string> with(std::vector<std::string> fields, std::initializer_list<const char*> more) {
    fields.insert(fields.end(), more.begin(), more.end());
    return fields;
}

const OperationSpec kSpecs[] = {
    {"BankCardBalance",
     TokenRule::session,
     {"mobileNo", "cardInfo", "cardPassword", "ICCardInfo", "ICCardSerial", "ICCardValidDate", "merchantId",
      "encodeType", "orderId"},
     cardBalance},
    {"MezraCardPay", TokenRule::session, with(kCardFields, {"longitude", "latitude"}), cardPayment},
    {"MezraCardPayforStore", TokenRule::session, kCardFields, cardPayment},
    {"MezraAcctPay",
     TokenRule::session,
     {"mobileNo", "encodetype", "password", "mobileMac", "acctType", "merchantId", "productId", "orderId", "orderAmt",
      "encodeType", "payType"},
     acctPay},
    {"CodePay",
     TokenRule::session,
     {"walletType", "merchantId", "productId", "orderId", "orderAmt", "payAcc", "mobileNo"},
     codePay},
    {"CodeOrderPic",
     TokenRule::session,
     {"walletType", "merchantId", "productId", "orderId", "orderAmt", "orderDesc", "orderRemark", "mobileNo"},
     codeOrderPic},
    {"GetQuickBankCard", TokenRule::session, {"mobileNo"}, quickCards},
    {"UnbindQuickBankCard", TokenRule::session, {"mobileNo", "bindID"}, unbindQuickCard},
    {"QuickBankCardQuery", TokenRule::session, {"mobileNo", "cardNo"}, quickCardQuery},
    {"QuickBankCardApply",
     TokenRule::session,
     {"mobileNo", "payInfo", "encodeType", "orderId", "bindID", "orderAmt", "merchantId", "productId"},
     quickPayApply},
    {"QuickBankCardConfirm", TokenRule::session, {"mobileNo", "validateCode", "orderId"}, quickPayConfirm},
    {"QuickBankCardMsg", TokenRule::session, {"mobileNo", "orderId"}, quickPayMsg},
    {"UserSignatureUpload",
     TokenRule::session,
     {"mobile", "longitude", "latitude", "merchantId", "orderId", "signPicAscii", "picSign"},
     signatureUpload},
    {"GetBankCardInfoValid", TokenRule::session, {"mobileNo", "cardNo"}, cardValidState},
    {"GetBankCardInfoValidState", TokenRule::session, {"mobileNo", "cardNo"}, cardValidState},
    {"BankCardInfoValid", TokenRule::session, {"mobileNo", "fourPhone", "cardNo", "certPid", "realName"}, cardVerify},
    {"BindQuickPayPSAM", TokenRule::session, {"mobileNo", "organization"}, bindPsam},
    {"GetQuickPayPSAM", TokenRule::session, {"mobileNo"}, getPsam},
    {"BindTerminal", TokenRule::fixed0000, {"mobileNo", "optType", "deviceId", "psamId"}, bindTerminal},
};

}  // namespace

std::span<const OperationSpec> paymentOperations() { return kSpecs; }

}  // namespace sim
