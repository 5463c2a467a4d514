// The envelope operation builders: each fills its request dictionary from the caller's
// values, the session and the stored picker choices, encodes the secrets, and sends it with
// its request-type code. The operation names and token rules are declared once, below.
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "app/data/UserBaseData.h"
#include "app/gateway/Request.h"
#include "app/gateway/Utils.h"
#include "app/util/AccountKeys.h"
#include "app/util/Marovell.h"
#include "platform/core/RunLoop.h"
#include "platform/log/Log.h"
#include "platform/store/UserDefaults.h"

namespace app {
namespace {

using namespace RequestType;

// The envelope's `token` attribute of an operation.
enum class TokenRule {
    // The enumerators map one to one onto the cases of tokenOf below; a new rule needs a case
    // there too, or it falls through to the session token.
    fixed0000,        // "0000": operations that need no session
    fixed0001,        // "0001": registration
    fixed0002,        // "0002": the verification-code request
    session,          // the session token
    sessionMobileNo,  // the session mobile number (the goods editor)
};

// One row of kOperations. Names need not be unique: three upload codes share
// "UserIdentityPicUpload2" and kProvincesCode shares "CitiesCode" with kCitiesCode, so the code,
// not the name, tells the replies apart.
struct Operation {
    RequestTypeCode code;
    const char* name;
    TokenRule token;
};

// Each builder below takes its operation name and token rule from this table through operationFor.
// A code with no row aborts at its first send, and if a code were listed twice only its first row
// would be used.
constexpr Operation kOperations[] = {
    {kUserLogin, "UserLogin", TokenRule::fixed0000},
    {kUserRegister, "UserRegister", TokenRule::fixed0001},
    {kGetMobileMac, "GetMobileMac", TokenRule::fixed0002},
    {kUserAgreement, "UserAgreement", TokenRule::fixed0000},
    {kRetrievePassword, "RetrievePassword", TokenRule::fixed0000},
    {kUserUpdatePwd, "UserUpdatePwd", TokenRule::session},
    {kUserInfoQuery, "UserInfoQuery", TokenRule::fixed0000},
    {kRequestOrder, "RequestOrder", TokenRule::session},
    {kCommodityList, "CommodityList", TokenRule::fixed0000},
    {kAddCommodity, "AddCommodity", TokenRule::fixed0000},
    {kDeleteCommodity, "DeleteCommodity", TokenRule::fixed0000},
    {kEditCommodity, "EditCommodity", TokenRule::sessionMobileNo},
    {kMezraAcctEnquiry, "MezraAcctEnquiry", TokenRule::session},
    {kUserIdentityPicUpload2, "UserIdentityPicUpload2", TokenRule::session},
    {kUserHeadPicUpload, "UserHeadPicUpload", TokenRule::session},
    {kGetUserHeadPic, "GetUserHeadPic", TokenRule::session},
    {kUserUpdateInfo, "UserUpdateInfo", TokenRule::session},
    {kIDCardFrontUpload, "UserIdentityPicUpload2", TokenRule::session},
    {kIDCardBackUpload, "UserIdentityPicUpload2", TokenRule::session},
    {kMsgList, "MsgList", TokenRule::session},
    {kGetBankCardList2, "GetBankCardList2", TokenRule::session},
    {kProvincesCode, "CitiesCode", TokenRule::session},
    {kCitiesCode, "CitiesCode", TokenRule::session},
    {kGetBankHeadQuarter, "GetBankHeadQuarter", TokenRule::fixed0000},
    {kGetBankBranch, "GetBankBranch", TokenRule::session},
    {kBankCardBind, "BankCardBind", TokenRule::session},
    {kBankCardUnBind, "BankCardUnBind", TokenRule::session},
    {kRecordList, "RecordList", TokenRule::session},
    {kRecordDetail, "RecordDetail", TokenRule::session},
    {kMyPos, "MyPos", TokenRule::session},
    {kBankCardBalance, "BankCardBalance", TokenRule::session},
    {kMezraCardPay, "MezraCardPay", TokenRule::session},
    {kMezraCardPayforStore, "MezraCardPayforStore", TokenRule::session},
    {kMezraAcctPay, "MezraAcctPay", TokenRule::session},
    {kCodePay, "CodePay", TokenRule::session},
    {kCodeOrderPic, "CodeOrderPic", TokenRule::session},
    {kMezraCash, "MezraCash", TokenRule::session},
    {kClientUpdate2, "ClientUpdate2", TokenRule::fixed0000},
    {kGetQuickBankCard, "GetQuickBankCard", TokenRule::session},
    {kUnbindQuickBankCard, "UnbindQuickBankCard", TokenRule::session},
    {kQuickBankCardQuery, "QuickBankCardQuery", TokenRule::session},
    {kQuickBankCardApply, "QuickBankCardApply", TokenRule::session},
    {kQuickBankCardConfirm, "QuickBankCardConfirm", TokenRule::session},
    {kQuickBankCardMsg, "QuickBankCardMsg", TokenRule::session},
    {kUserSignatureUpload, "UserSignatureUpload", TokenRule::session},
    {kChannel, "Channel", TokenRule::session},
    {kQueryCreditInfo, "QueryCreditInfo", TokenRule::session},
    {kGetBankCardInfoValid, "GetBankCardInfoValid", TokenRule::session},
    {kGetBankCardInfoValidState, "GetBankCardInfoValidState", TokenRule::session},
    {kBankCardInfoValid, "BankCardInfoValid", TokenRule::session},
    {kBindQuickPayPSAM, "BindQuickPayPSAM", TokenRule::session},
    {kGetQuickPayPSAM, "GetQuickPayPSAM", TokenRule::session},
    {kTradeFlow, "TradeFlow", TokenRule::fixed0000},
    {kBindTerminal, "BindTerminal", TokenRule::fixed0000},
    {kGetFeerate, "GetFeerate", TokenRule::fixed0000},
};

// Linear scan in table order, returning the first row whose code matches. With a few dozen rows
// this costs little next to a network request.
const Operation& operationOf(RequestTypeCode code) {
    for (const Operation& op : kOperations)
        if (op.code == code) return op;
    // Ends the process at the first use of an unlisted code, so no operation ever goes out with an
    // empty or guessed name.
    std::abort();  // a builder with a code missing from the table
}

// The fixed rules return constant text. Both session rules read the current UserBaseData, which
// must exist because it is dereferenced without a check. A missing value becomes an empty token
// rather than stopping the send.
std::string tokenOf(TokenRule rule) {
    switch (rule) {
        case TokenRule::fixed0000:
            return "0000";
        case TokenRule::fixed0001:
            return "0001";
        case TokenRule::fixed0002:
            return "0002";
        case TokenRule::sessionMobileNo:
            // The goods editor sends the session mobile number as its token. With no stored number
            // the attribute is empty, for example token="".
            return UserBaseData::current()->mobileNo().value_or("");
        case TokenRule::session:
            // The session rule breaks out of the switch instead of returning here. Any value
            // outside the enumerators also reaches the return below, so the function always yields
            // a string.
            break;
    }
    return UserBaseData::current()->token().value_or("");
}

// An encoded password block has exactly this many characters (its hexadecimal digits).
constexpr std::size_t kEncodedLength = Marovell::kEncodedLength;

// A missing key reads as an empty string, so GetBranch and BankCardBind only have to test for
// empty to catch a picker choice never made.
std::string storedText(const char* key) {
    return platform::store::UserDefaults::standard().stringForKey(key).value_or("");
}

// The float is widened to double and printed with four decimals. For example, 116.397f becomes
// "116.3970". snprintf cuts anything longer than 31 characters, so the buffer is never overrun,
// and coordinates stay well under that length.
std::string fourDecimals(float degrees) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", static_cast<double>(degrees));
    return text;
}

}  // namespace

// Returns the table name for a code. Like every lookup here, it aborts on a code missing from
// kOperations.
const char* Request::operationName(RequestTypeCode code) { return operationOf(code).name; }

// The starting dictionary of every envelope builder in this file. The name and the token are
// resolved at build time, so a session token is read at the moment the request is made.
RequestDict Request::operationFor(RequestTypeCode code) {
    const Operation& op = operationOf(code);
    return operation(op.name, tokenOf(op.token));
}

// Answers the caller without touching the network, using a reply with kRefusedCode and the reason.
// The reply is delivered through the main run loop, so it reaches the delegate later, just as a
// server reply would. The captured self keeps the Request alive until then.
void Request::refuse(RequestTypeCode code, const std::string& message) {
    platform::log::warning("gateway") << "request " << code << " not sent: " << message;
    auto reply = nlohmann::ordered_json{{"respCode", kRefusedCode}, {"respDesc", message}};
    platform::postMain(
        [self = shared_from_this(), target = delegate_.lock(), reply, code] { deliver(reply, code, target); });
}

// Returns false after it has already refused the request. Every caller must then return without
// calling requestWithDict, or two answers would follow for one request. With always set, even a
// ready-made block is encoded again.
bool Request::setPasswordBlock(RequestDict& dict, const char* key, const std::string& password,
                               const std::string& account, RequestTypeCode code, bool always) {
    // Only a block already made passes as it is: 256 hexadecimal digits. Any other text, however
    // long, is encoded (and refused when too long), so a typed password never goes out in clear.
    const bool madeBlock = password.size() == kEncodedLength &&
                           std::all_of(password.begin(), password.end(),
                                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
    // Only acctPay passes always=true, so its password is encoded even when it already looks like
    // a block.
    if (!always && madeBlock) {
        dict.set(key, password);
        return true;
    }
    // The account argument differs by caller: the mobile number for sign-in and password changes,
    // and the order id for account payment. setPinBlock passes true for the second argument
    // instead of false.
    Encoded block = Marovell().enCodeWithData(password, false, account);
    // The half-filled dictionary is discarded. The refusal, which carries the encoder's error
    // text, is the only answer the delegate gets.
    if (!block.ok()) {
        refuse(code, block.error);
        return false;
    }
    dict.set(key, block.hex);
    return true;
}

// Unlike setPasswordBlock, nothing passes through unencoded, and the result always goes under
// "cardPassword". Both callers give the order id as the account.
bool Request::setPinBlock(RequestDict& dict, const std::string& pin, const std::string& account, RequestTypeCode code) {
    Encoded block = Marovell().enCodeWithData(pin, true, account);
    if (!block.ok()) {
        refuse(code, block.error);
        return false;
    }
    dict.set("cardPassword", block.hex);
    return true;
}

// The image bytes go out base64-encoded, along with an MD5 of the raw bytes for the server to
// check. The apply type tells the server which picture this is, because the identity, front and
// back uploads share one operation name.
void Request::uploadImage(RequestTypeCode code, const char* imageKey, const char* applyType, platform::ByteView image) {
    auto dict = operationFor(code);
    dict.set("mobileNo", sessionMobileNo());
    dict.set(imageKey, Utils::base64Encode(image));
    dict.set("imgApplyType", applyType);
    dict.set("imgSign", Utils::md5WithData(image));
    requestWithDict(dict, code);
}

// ---- Sign-in, account, profile, messages ----

void Request::userLoginWithAccount(const std::string& account, const std::string& password) {
    // UserLogin has the fixed "0000" token, so sign-in works before any session exists.
    auto dict = operationFor(kUserLogin);
    dict.set("mobileNo", account);
    if (!setPasswordBlock(dict, "password", password, account, kUserLogin)) return;
    // The key here is "encodetype" with a lower-case t. Registration uses "encodeType"; the
    // dictionary compares keys exactly, so these are different entries.
    dict.set("encodetype", "userpassword");
    requestWithDict(dict, kUserLogin);
}

void Request::userSignWithAccount(const std::string& account, const std::string& password,
                                  const std::string& mobileMac) {
    // The account doubles as user name and mobile number. The password block is encoded against
    // that same account text.
    auto dict = operationFor(kUserRegister);
    dict.set("userName", account);
    dict.set("mobileNo", account);
    if (!setPasswordBlock(dict, "password", password, account, kUserRegister)) return;
    dict.set("mobileMac", mobileMac);
    dict.set("encodeType", "userpassword");
    requestWithDict(dict, kUserRegister);
}

void Request::getMobileMacWithAccount(const std::string& account, const std::string& appType) {
    // The same account text is sent under both "mobileNo" and "phone". The fixed "0002" token lets
    // this run before registration.
    auto dict = operationFor(kGetMobileMac);
    dict.set("mobileNo", account);
    dict.set("phone", account);
    dict.set("appType", appType);
    requestWithDict(dict, kGetMobileMac);
}

void Request::backPasswordWithMobileNo(const std::string& mobileNo, const std::string& newPassword,
                                       const std::string& cardID, const std::string& mobileMac,
                                       const std::string& realNmae) {
    // certType "01" goes with certPid, the caller's ID number. The new password is encoded against
    // the mobile number given, not the session.
    auto dict = operationFor(kRetrievePassword);
    dict.set("certType", "01");
    dict.set("mobileNo", mobileNo);
    if (!setPasswordBlock(dict, "newPassword", newPassword, mobileNo, kRetrievePassword)) return;
    dict.set("mobileMac", mobileMac);
    dict.set("certPid", cardID);
    dict.set("realName", realNmae);
    requestWithDict(dict, kRetrievePassword);
}

void Request::changePasswordWithMobileNo(const std::string& mobileNo, const std::string& newPassword,
                                         const std::string& olePassword, const std::string& mobileMac) {
    // The old password goes under "password" and the new one under "newPassword", both encoded
    // against mobileNo. If the old one fails, the new one is never encoded.
    auto dict = operationFor(kUserUpdatePwd);
    if (!setPasswordBlock(dict, "password", olePassword, mobileNo, kUserUpdatePwd)) return;
    dict.set("mobileNo", mobileNo);
    if (!setPasswordBlock(dict, "newPassword", newPassword, mobileNo, kUserUpdatePwd)) return;
    dict.set("mobileMac", mobileMac);
    dict.set("encodetype", "userpassword");
    requestWithDict(dict, kUserUpdatePwd);
}

void Request::userInfo(const std::string& mobileNo) {
    auto dict = operationFor(kUserInfoQuery);
    dict.set("mobileNo", mobileNo);
    requestWithDict(dict, kUserInfoQuery);
}

// The token parameter is not used; the table's session rule supplies the envelope token instead.
void Request::getVirtualAccountBalance(const std::string& acctType, const std::string& /*token*/) {
    auto dict = operationFor(kMezraAcctEnquiry);
    dict.set("mobileNo", sessionMobileNo());
    dict.set("acctType", acctType);
    requestWithDict(dict, kMezraAcctEnquiry);
}

// Apply type "01" under key "img"; the head picture upload below also uses "01", but under
// "headPic" and with its own operation.
void Request::upPhotoImage(platform::ByteView image) { uploadImage(kUserIdentityPicUpload2, "img", "01", image); }

void Request::upPhotoHeadImage(platform::ByteView image) { uploadImage(kUserHeadPicUpload, "headPic", "01", image); }

// The front and back of the ID card differ only in apply type, "02" and "03", and in the code the
// reply is delivered under.
void Request::upIDcardPositive(platform::ByteView image) { uploadImage(kIDCardFrontUpload, "img", "02", image); }

void Request::upIDcardReverse(platform::ByteView image) { uploadImage(kIDCardBackUpload, "img", "03", image); }

void Request::getPhotoHeadImage() { sendWithSessionMobileNo(kGetUserHeadPic); }

void Request::realNameAuthentication(const std::string& realName, const std::string& ID) {
    auto dict = operationFor(kUserUpdateInfo);
    dict.set("mobileNo", sessionMobileNo());
    dict.set("realName", realName);
    dict.set("certPid", ID);
    dict.set("certType", "01");
    requestWithDict(dict, kUserUpdateInfo);
}

// The page size is fixed at 20 messages. firstMsgID and lastMsgID bound the page the caller asks
// for.
void Request::msgList(const std::string& firstMsgID, const std::string& lastMsgID, const std::string& requestType) {
    auto dict = operationFor(kMsgList);
    dict.set("mobileNo", sessionMobileNo());
    dict.set("firstMsgID", firstMsgID);
    dict.set("lastMsgID", lastMsgID);
    dict.set("msgSize", "20");
    dict.set("requestType", requestType);
    requestWithDict(dict, kMsgList);
}

void Request::getChannelApplication() { sendWithSessionMobileNo(kChannel); }

// mobileNo is always the first child, followed by the extra entries in their given order. An extra
// entry with a key that is already present replaces that value in place instead of adding a second
// element.
void Request::sendWithSessionMobileNo(RequestTypeCode code, std::initializer_list<RequestDict::Entry> entries) {
    auto dict = operationFor(code);
    dict.set("mobileNo", sessionMobileNo());
    for (const auto& [key, value] : entries) dict.set(key, value);
    requestWithDict(dict, code);
}

// ---- Card payment, account payment, scan payment, quick pay, card checks, readers ----

void Request::checkMyCardBalance(const CardBalanceQuery& q) {
    // The PIN is encoded against the order id before the IC card fields are added; on failure
    // nothing is sent.
    auto dict = operationFor(kBankCardBalance);
    dict.set("mobileNo", sessionMobileNo());
    dict.set("cardInfo", q.cardInfo);
    if (!setPinBlock(dict, q.cardPassword, q.orderId, kBankCardBalance)) return;
    dict.set("ICCardInfo", q.ICCardInfo);
    dict.set("ICCardSerial", q.ICCardSerial);
    dict.set("ICCardValidDate", q.ICCardValidDate);
    dict.set("merchantId", q.merchantId);
    dict.set("encodeType", "bankpassword");
    dict.set("orderId", q.orderId);
    requestWithDict(dict, kBankCardBalance);
}

// Shared by both card payments. The PIN block is made before any other card data is set, and the
// position fields are appended last, after payType, only when withPosition is true.
void Request::sendCardPay(RequestTypeCode code, const CardPayment& p, bool withPosition) {
    auto dict = operationFor(code);
    dict.set("cardInfo", p.cardInfo);
    if (!setPinBlock(dict, p.cardPassword, p.orderId, code)) return;
    dict.set("ICCardInfo", p.ICCardInfo);
    dict.set("ICCardSerial", p.ICCardSerial);
    dict.set("ICCardValidDate", p.ICCardValidDate);
    dict.set("merchantId", p.merchantId);
    dict.set("productId", p.productId);
    dict.set("orderId", p.orderId);
    dict.set("encodeType", p.encodeType);
    dict.set("mobileNo", sessionMobileNo());
    dict.set("orderAmt", p.orderAmt);
    dict.set("payType", p.payType);
    if (withPosition) {
        // The position comes from the current session as floats and goes out as four-decimal text,
        // for example "39.9042".
        auto session = UserBaseData::current();
        dict.set("longitude", fourDecimals(session->lon()));
        dict.set("latitude", fourDecimals(session->lat()));
    }
    requestWithDict(dict, code);
}

// The plain card payment carries the phone's position; the store variant on the next line sends
// none.
void Request::cardPay(const CardPayment& payment) { sendCardPay(kMezraCardPay, payment, true); }

void Request::mallCardPay(const CardPayment& payment) { sendCardPay(kMezraCardPayforStore, payment, false); }

// The mobile number comes from the caller, not the session. The password is always encoded against
// the order id, even when it already looks like a block.
void Request::acctPay(const AccountPayment& p) {
    auto dict = operationFor(kMezraAcctPay);
    dict.set("mobileNo", p.mobileNo);
    dict.set("encodetype", "userpassword");
    if (!setPasswordBlock(dict, "password", p.password, p.orderId, kMezraAcctPay, true)) return;
    dict.set("mobileMac", p.mobileMac);
    dict.set("acctType", p.acctType);
    dict.set("merchantId", p.merchantId);
    dict.set("productId", p.productId);
    dict.set("orderId", p.orderId);
    dict.set("orderAmt", p.orderAmt);
    // This "encodeType" is a separate entry from the "encodetype" set above, so both go out:
    // "userpassword" and "bankpassword".
    dict.set("encodeType", "bankpassword");
    dict.set("payType", p.payType);
    requestWithDict(dict, kMezraAcctPay);
}

void Request::scanToPayWalletType(const std::string& walletType, const std::string& merchantId,
                                  const std::string& productId, const std::string& orderId, const std::string& orderAmt,
                                  const std::string& payAcc) {
    auto dict = operationFor(kCodePay);
    dict.set("walletType", walletType);
    dict.set("merchantId", merchantId);
    dict.set("productId", productId);
    dict.set("orderId", orderId);
    dict.set("orderAmt", orderAmt);
    dict.set("payAcc", payAcc);
    // Unlike applyOrderMobileNo, the scan payment always takes the mobile number from the session.
    dict.set("mobileNo", sessionMobileNo());
    requestWithDict(dict, kCodePay);
}

void Request::scanCodeOrderRequestWalletType(const CodeOrder& o) {
    auto dict = operationFor(kCodeOrderPic);
    dict.set("walletType", o.walletType);
    dict.set("merchantId", o.merchantId);
    dict.set("productId", o.productId);
    dict.set("orderId", o.orderId);
    dict.set("orderAmt", o.orderAmt);
    dict.set("orderDesc", o.orderDesc);
    dict.set("orderRemark", o.orderRemark);
    dict.set("mobileNo", sessionMobileNo());
    requestWithDict(dict, kCodeOrderPic);
}

void Request::getQuickPayMyCardList() { sendWithSessionMobileNo(kGetQuickBankCard); }

void Request::quickPayBankCardUnbind(const std::string& bindID) {
    sendWithSessionMobileNo(kUnbindQuickBankCard, {{"bindID", bindID}});
}

void Request::checkBankCardInfo(const std::string& cardNo) {
    sendWithSessionMobileNo(kQuickBankCardQuery, {{"cardNo", cardNo}});
}

// All card details go into one encoded payInfo block. If encoding fails, the request is refused
// and the mobile number already set is discarded with the dictionary.
void Request::applyForQuickPay(const QuickPayApplication& a) {
    auto dict = operationFor(kQuickBankCardApply);
    dict.set("mobileNo", sessionMobileNo());
    Encoded block = Marovell().enCodeWithName(a.name, a.IDCard, a.cardNo, a.vaild, a.cvv2, a.phone);
    if (!block.ok()) return refuse(kQuickBankCardApply, block.error);
    dict.set("payInfo", block.hex);
    dict.set("encodeType", "quickPayment");
    dict.set("orderId", a.orderId);
    dict.set("bindID", a.bindID);
    dict.set("orderAmt", a.orderAmt);
    dict.set("merchantId", a.merchantId);
    dict.set("productId", a.productId);
    requestWithDict(dict, kQuickBankCardApply);
}

void Request::enSureQuickPay(const std::string& validateCode, const std::string& orderID) {
    sendWithSessionMobileNo(kQuickBankCardConfirm, {{"validateCode", validateCode}, {"orderId", orderID}});
}

void Request::getQuickPayCode(const std::string& orderId) {
    sendWithSessionMobileNo(kQuickBankCardMsg, {{"orderId", orderId}});
}

// Uses the caller's mobile under "mobile" and the position text exactly as given, unlike
// sendCardPay, which formats the session position itself.
void Request::UserSignatureUploadMobile(const SignatureUpload& u) {
    auto dict = operationFor(kUserSignatureUpload);
    dict.set("mobile", u.mobile);
    dict.set("longitude", u.longitude);
    dict.set("latitude", u.latitude);
    dict.set("merchantId", u.merchantId);
    dict.set("orderId", u.orderId);
    dict.set("signPicAscii", u.signPicAscii);
    dict.set("picSign", u.picSign);
    requestWithDict(dict, kUserSignatureUpload);
}

void Request::searchAlreadyCarNum(const std::string& cardNo) {
    sendWithSessionMobileNo(kGetBankCardInfoValid, {{"cardNo", cardNo}});
}

void Request::searchAlreadyCarNumStatu(const std::string& cardNo) {
    sendWithSessionMobileNo(kGetBankCardInfoValidState, {{"cardNo", cardNo}});
}

void Request::carCheckName(const std::string& realName, const std::string& cardNum, const std::string& phone,
                           const std::string& idCard) {
    sendWithSessionMobileNo(kBankCardInfoValid,
                            {{"fourPhone", phone}, {"cardNo", cardNum}, {"certPid", idCard}, {"realName", realName}});
}

void Request::quickPayCode(const std::string& organization) {
    sendWithSessionMobileNo(kBindQuickPayPSAM, {{"organization", organization}});
}

void Request::quickPayCodeState() { sendWithSessionMobileNo(kGetQuickPayPSAM); }

// The phone number parameter is ignored; sendWithSessionMobileNo adds the session mobile number.
// BindTerminal's token is the fixed "0000".
void Request::getBuleToothDeviceNumberWithInteger(const std::string& optType, const std::string& deviceId,
                                                  const std::string& psamId, const std::string& /*PhoneNumber*/) {
    sendWithSessionMobileNo(kBindTerminal, {{"optType", optType}, {"deviceId", deviceId}, {"psamId", psamId}});
}

// ---- Orders, goods, bank cards, places, records, withdrawals, rates ----

void Request::applyOrderMobileNo(const OrderApplication& o) {
    // Every field comes from the caller, including mobileNo; the session only supplies the token.
    auto dict = operationFor(kRequestOrder);
    dict.set("mobileNo", o.mobileNo);
    dict.set("merchantId", o.merchantId);
    dict.set("productId", o.productId);
    dict.set("orderAmt", o.orderAmt);
    dict.set("orderDesc", o.orderDesc);
    dict.set("orderRemark", o.orderRemark);
    dict.set("commodityIDs", o.commodityIDs);
    dict.set("payTool", o.payTool);
    requestWithDict(dict, kRequestOrder);
}

void Request::getMallListmobile(const std::string& mobile, const std::string& firstData, const std::string& lastData,
                                const std::string& dataSize, const std::string& requestType) {
    auto dict = operationFor(kCommodityList);
    dict.set("mobileNo", mobile);
    dict.set("firstDataID", firstData);
    dict.set("lastDataID", lastData);
    dict.set("dataSize", dataSize);
    dict.set("requestType", requestType);
    requestWithDict(dict, kCommodityList);
}

// The mobileNo parameter is ignored in favour of the session number, while the AddCommodity token
// stays the fixed "0000".
void Request::addMallDataMobileNo(const std::string& /*mobileNo*/, const std::string& icon, const std::string& title,
                                  const std::string& price, const std::string& amount) {
    sendWithSessionMobileNo(kAddCommodity, {{"icon", icon}, {"title", title}, {"price", price}, {"amount", amount}});
}

void Request::DeleteMallDataMobileNo(const std::string& /*mobileNo*/, const std::string& commodityID) {
    sendWithSessionMobileNo(kDeleteCommodity, {{"commodityID", commodityID}});
}

void Request::changeMallDataMobileNo(const std::string& /*mobileNo*/, const std::string& commodityID,
                                     const std::optional<std::string>& icon, const std::optional<std::string>& title,
                                     const std::optional<std::string>& price, const std::string& amount) {
    // The session mobile number appears twice: as the envelope token through the sessionMobileNo
    // rule, and as the mobileNo child.
    auto dict = operationFor(kEditCommodity);
    dict.set("mobileNo", sessionMobileNo());
    dict.set("commodityID", commodityID);
    dict.set("amount", amount);
    // Absent optional fields are left out entirely rather than sent empty, so only the fields the
    // caller gives are included.
    if (icon) dict.set("icon", *icon);
    if (title) dict.set("title", *title);
    if (price) dict.set("price", *price);
    requestWithDict(dict, kEditCommodity);
}

void Request::bankListAndbindType(const std::string& bindType) {
    // Asks for the first page: ten cards starting at index 0.
    sendWithSessionMobileNo(kGetBankCardList2, {{"bindType", bindType}, {"cardIdx", "0"}, {"cardNum", "10"}});
}

// Uses the "CitiesCode" operation with no provinceCode; the kProvincesCode code keeps its reply
// apart from a city list.
void Request::BankofProvinces() { requestWithDict(operationFor(kProvincesCode), kProvincesCode); }

void Request::BankofCity(const std::string& provinceCode) {
    // An empty province is refused before any lookup, and the user-facing message reaches the
    // delegate asynchronously like any reply.
    if (provinceCode.empty()) return refuse(kCitiesCode, "请先选择开户省份");
    auto dict = operationFor(kCitiesCode);
    dict.set("provinceCode", provinceCode);
    requestWithDict(dict, kCitiesCode);
}

void Request::GetBankHeadQuarter() { requestWithDict(operationFor(kGetBankHeadQuarter), kGetBankHeadQuarter); }

void Request::GetBranch() {
    // The bank, province and city come from earlier picker choices stored in user defaults, not
    // from arguments.
    std::string province = storedText(AccountKeys::kProvincesID), city = storedText(AccountKeys::kCityID),
                bank = storedText(AccountKeys::kBankID);
    if (province.empty() || city.empty() || bank.empty()) return refuse(kGetBankBranch, "请先选择开户银行、省份和城市");
    auto dict = operationFor(kGetBankBranch);
    dict.set("bankProvinceId", province);
    dict.set("bankCityId", city);
    // An empty search condition and offset 0 ask for the branch list from its start.
    dict.set("condition", "");
    dict.set("offset", "0");
    dict.set("bankId", bank);
    requestWithDict(dict, kGetBankBranch);
}

void Request::BankCardBind(const std::string& accountNo, const std::string& bandType) {
    // The stored branch choice is sent under the key "bankId".
    std::string branch = storedText(AccountKeys::kBranchID);
    if (branch.empty()) return refuse(kBankCardBind, "请先选择开户支行");
    sendWithSessionMobileNo(kBankCardBind, {{"bankId", branch}, {"accountNo", accountNo}, {"bandType", bandType}});
}

void Request::BankCardUnBind(const std::string& cardIdx) {
    sendWithSessionMobileNo(kBankCardUnBind, {{"cardIdx", cardIdx}});
}

void Request::recordList(const std::string& filter, const std::string& firstMsgID, const std::string& lastMsgID,
                         const std::string& requestType) {
    sendWithSessionMobileNo(kRecordList, {{"firstMsgID", firstMsgID},
                                          {"lastMsgID", lastMsgID},
                                          {"msgSize", "20"},
                                          {"requestType", requestType},
                                          {"filter", filter}});
}

void Request::recordDetail(const std::string& recordID, const std::string& time) {
    auto dict = operationFor(kRecordDetail);
    // The session mobile number is sent under both "mobile" and "mobileNo".
    dict.set("mobile", sessionMobileNo());
    dict.set("mobileNo", sessionMobileNo());
    dict.set("recordID", recordID);
    dict.set("time", time);
    requestWithDict(dict, kRecordDetail);
}

void Request::myCreditCardMachine() { sendWithSessionMobileNo(kMyPos); }

void Request::takeCash(const std::string& cashAmt, const std::string& password, const std::string& mobileMac,
                       const std::string& cashType, const std::string& cardTag, const std::string& cardIdx) {
    auto dict = operationFor(kMezraCash);
    dict.set("cashAmt", cashAmt);
    // The password block is encoded against the session mobile number, which is read again for the
    // mobileNo child below.
    if (!setPasswordBlock(dict, "password", password, sessionMobileNo(), kMezraCash)) return;
    dict.set("cardIdx", cardIdx);
    dict.set("mobileNo", sessionMobileNo());
    dict.set("cardTag", cardTag);
    dict.set("mobileMac", mobileMac);
    dict.set("encodeType", "userpassword");
    dict.set("cashType", cashType);
    requestWithDict(dict, kMezraCash);
}

void Request::checkCreditCardInfo(const std::string& realName, const std::string& cardNum) {
    sendWithSessionMobileNo(kQueryCreditInfo, {{"realName", realName}, {"accountNo", cardNum}});
}

void Request::getPhoneNumber(const std::string& mobileNo) {
    // TradeFlow has the fixed "0000" token, and the mobile number comes from the caller, so this
    // needs no session.
    auto dict = operationFor(kTradeFlow);
    dict.set("mobileNo", mobileNo);
    requestWithDict(dict, kTradeFlow);
}

void Request::getFeerateWithVersionStatus(const std::string& versionStatus, const std::string& tradeDelay,
                                          const std::string& money) {
    sendWithSessionMobileNo(kGetFeerate,
                            {{"versionStatus", versionStatus}, {"tradeDelay", tradeDelay}, {"money", money}});
}

}  // namespace app
