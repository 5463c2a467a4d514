// Every envelope builder against the simulator over loopback: a valid signature, the exact
// element set and token of its operation, values from the session and the stored picker
// choices, acceptance by the simulator's checks (blocks included), and the reply routed to
// the delegate with the builder's code.
#include <set>

#include "app/data/UserBaseData.h"
#include "platform/log/Capture.h"
#include "platform/store/UserDefaults.h"
#include "sim/platform/Catalogue.h"
#include "tests/sim/LoopbackPlatform.h"

namespace test {
namespace {

using app::Request;
using namespace app::RequestType;

// Sentinel tokens for Row::token. The test compares token pointers against these constants, so a
// row must use the constant itself, and it then expects the session's token or mobile number,
// which are only known after signIn.
constexpr const char* kSession = "<session token>";
constexpr const char* kSessionMobile = "<session mobile>";

// One envelope builder under test: its request-type code, the operation name the simulator must
// see, the expected token attribute, the operation's own child elements, a subset of element
// values to check, and the call that builds and sends it.
struct Row {
    app::RequestTypeCode code;
    const char* operation;
    const char* token;  // a fixed token, kSession or kSessionMobile
    // Lists only the operation's own elements; the four envelope elements that every request
    // carries are added by the test.
    std::vector<std::string> elements;
    std::vector<std::pair<std::string, std::string>> values;  // kSessionMobile stands for the session's number
    std::function<void(Request&)> send;
};

// A small image payload for the head-picture upload; for this row only the element set and token
// are checked, not the encoded value.
const std::vector<uint8_t> kImage = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 1, 2, 3};
// Identity photos are JPEG: SOI, an APP0 segment, EOI.
const std::vector<uint8_t> kPhoto = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0xFF, 0xD9};

// There is one row per request-type code. The test walks the rows in order against a single
// signed-in session, so each row's expectations rely on the session that signIn filled.
std::vector<Row> rows() {
    // The number signIn logs in with; rows that expect it back check that the builder keeps the
    // number the caller gave.
    const std::string m = "13800138000";
    // Several builders ignore the mobile number they are given and use the session's instead.
    // AddCommodity is called with 13700000000 but must send the session's number, which is why
    // those rows expect kSessionMobile.
    return {
        {kUserLogin,
         "UserLogin",
         "0000",
         {"mobileNo", "password", "encodetype"},
         {{"mobileNo", m}, {"encodetype", "userpassword"}},
         [](Request& r) { r.userLoginWithAccount("13800138000", "123456"); }},
        {kGetMobileMac,
         "GetMobileMac",
         "0002",
         {"mobileNo", "phone", "appType"},
         {{"mobileNo", "13900139000"}, {"phone", "13900139000"}, {"appType", "01"}},
         [](Request& r) { r.getMobileMacWithAccount("13900139000", "01"); }},
        {kUserRegister,
         "UserRegister",
         "0001",
         {"userName", "mobileNo", "password", "mobileMac", "encodeType"},
         {{"userName", "13900139000"}, {"mobileMac", "123456"}, {"encodeType", "userpassword"}},
         [](Request& r) { r.userSignWithAccount("13900139000", "654321", "123456"); }},
        {kUserAgreement, "UserAgreement", "0000", {}, {}, [](Request& r) { r.userAgreement(); }},
        {kRetrievePassword,
         "RetrievePassword",
         "0000",
         {"certType", "mobileNo", "newPassword", "mobileMac", "certPid", "realName"},
         {{"certType", "01"}, {"certPid", "110101199003070011"}, {"realName", "张三"}},
         [](Request& r) {
             // RetrievePassword is checked only for the certificate type, ID number and name; the
             // new password and mobile MAC must be present, but their encoded values are not
             // compared.
             r.backPasswordWithMobileNo("13800138000", "123456", "110101199003070011", "000000", "张三");
         }},
        {kUserUpdatePwd,
         "UserUpdatePwd",
         kSession,
         {"password", "mobileNo", "newPassword", "mobileMac", "encodetype"},
         {{"encodetype", "userpassword"}},
         [](Request& r) { r.changePasswordWithMobileNo("13800138000", "123456", "wrong1", "000000"); }},
        {kUserInfoQuery,
         "UserInfoQuery",
         "0000",
         {"mobileNo"},
         {{"mobileNo", m}},
         [](Request& r) { r.userInfo("13800138000"); }},
        {kRequestOrder,
         "RequestOrder",
         kSession,
         {"mobileNo", "merchantId", "productId", "orderAmt", "orderDesc", "orderRemark", "commodityIDs", "payTool"},
         {{"merchantId", "M01"}, {"orderAmt", "1250"}, {"payTool", "01"}},
         [](Request& r) {
             // Fields left out of the initializer, such as orderRemark and commodityIDs, must
             // still appear as elements, so the builder emits every element of the operation
             // whether or not a value was given.
             r.applyOrderMobileNo({.mobileNo = "13800138000",
                                   .merchantId = "M01",
                                   .productId = "P01",
                                   .orderAmt = "1250",
                                   .orderDesc = "充值",
                                   .payTool = "01"});
         }},
        {kCommodityList,
         "CommodityList",
         "0000",
         {"mobileNo", "firstDataID", "lastDataID", "dataSize", "requestType"},
         {{"firstDataID", "0"}, {"dataSize", "10"}},
         [](Request& r) { r.getMallListmobile("13800138000", "0", "0", "10", "02"); }},
        {kAddCommodity,
         "AddCommodity",
         "0000",
         {"mobileNo", "icon", "title", "price", "amount"},
         {{"mobileNo", kSessionMobile}, {"title", "茶"}},
         [](Request& r) { r.addMallDataMobileNo("13700000000", "89504E47", "茶", "300", "5"); }},
        {kDeleteCommodity,
         "DeleteCommodity",
         "0000",
         {"mobileNo", "commodityID"},
         {{"mobileNo", kSessionMobile}},
         [](Request& r) { r.DeleteMallDataMobileNo("13700000000", "2"); }},
        {kEditCommodity,
         "EditCommodity",
         kSessionMobile,
         {"mobileNo", "commodityID", "amount", "title"},
         {{"mobileNo", kSessionMobile}, {"title", "新茶"}},
         [](Request& r) { r.changeMallDataMobileNo("13700000000", "1", std::nullopt, "新茶", std::nullopt, "9"); }},
        {kMezraAcctEnquiry,
         "MezraAcctEnquiry",
         kSession,
         {"mobileNo", "acctType"},
         {{"mobileNo", kSessionMobile}, {"acctType", "00"}},
         [](Request& r) { r.getVirtualAccountBalance("00", "ignored"); }},
        {kUserIdentityPicUpload2,
         "UserIdentityPicUpload2",
         kSession,
         {"mobileNo", "img", "imgApplyType", "imgSign"},
         {{"imgApplyType", "01"}, {"img", "/9j/4AAQSkZJRgD/2Q=="}, {"imgSign", "99A94D70EAA3B87ACC3B6B8E755A8876"}},
         [](Request& r) { r.upPhotoImage(kPhoto); }},
        {kUserHeadPicUpload,
         "UserHeadPicUpload",
         kSession,
         {"mobileNo", "headPic", "imgApplyType", "imgSign"},
         {{"imgApplyType", "01"}},
         [](Request& r) { r.upPhotoHeadImage(kImage); }},
        {kGetUserHeadPic, "GetUserHeadPic", kSession, {"mobileNo"}, {}, [](Request& r) { r.getPhotoHeadImage(); }},
        {kUserUpdateInfo,
         "UserUpdateInfo",
         kSession,
         {"mobileNo", "realName", "certPid", "certType"},
         {{"certType", "01"}},
         [](Request& r) { r.realNameAuthentication("张三", "110101199003070011"); }},
        {kIDCardFrontUpload,
         "UserIdentityPicUpload2",
         kSession,
         {"mobileNo", "img", "imgApplyType", "imgSign"},
         {{"imgApplyType", "02"}},
         [](Request& r) { r.upIDcardPositive(kPhoto); }},
        {kIDCardBackUpload,
         "UserIdentityPicUpload2",
         kSession,
         {"mobileNo", "img", "imgApplyType", "imgSign"},
         {{"imgApplyType", "03"}},
         [](Request& r) { r.upIDcardReverse(kPhoto); }},
        {kMsgList,
         "MsgList",
         kSession,
         {"mobileNo", "firstMsgID", "lastMsgID", "msgSize", "requestType"},
         {{"msgSize", "20"}, {"requestType", "02"}},
         [](Request& r) { r.msgList("0", "0", "02"); }},
        {kGetBankCardList2,
         "GetBankCardList2",
         kSession,
         {"mobileNo", "bindType", "cardIdx", "cardNum"},
         {{"cardIdx", "0"}, {"cardNum", "10"}},
         [](Request& r) { r.bankListAndbindType("01"); }},
        {kProvincesCode, "CitiesCode", kSession, {}, {}, [](Request& r) { r.BankofProvinces(); }},
        {kCitiesCode,
         "CitiesCode",
         kSession,
         {"provinceCode"},
         {{"provinceCode", "44"}},
         [](Request& r) { r.BankofCity("44"); }},
        {kGetBankHeadQuarter, "GetBankHeadQuarter", "0000", {}, {}, [](Request& r) { r.GetBankHeadQuarter(); }},
        {kGetBankBranch,
         "GetBankBranch",
         kSession,
         {"bankProvinceId", "bankCityId", "condition", "offset", "bankId"},
         {{"bankProvinceId", "11"}, {"bankCityId", "1100"}, {"condition", ""}, {"offset", "0"}, {"bankId", "102"}},
         [](Request& r) { r.GetBranch(); }},
        {kBankCardBind,
         "BankCardBind",
         kSession,
         {"mobileNo", "bankId", "accountNo", "bandType"},
         {{"bankId", "102110000001"}, {"bandType", "01"}},
         [](Request& r) { r.BankCardBind("6222020200112233445", "01"); }},
        {kBankCardUnBind,
         "BankCardUnBind",
         kSession,
         {"mobileNo", "cardIdx"},
         {{"cardIdx", "2"}},
         [](Request& r) { r.BankCardUnBind("2"); }},
        {kRecordList,
         "RecordList",
         kSession,
         {"mobileNo", "firstMsgID", "lastMsgID", "msgSize", "requestType", "filter"},
         {{"filter", "all"}, {"msgSize", "20"}},
         [](Request& r) { r.recordList("all", "0", "0", "02"); }},
        {kRecordDetail,
         "RecordDetail",
         kSession,
         {"mobile", "mobileNo", "recordID", "time"},
         {{"mobile", kSessionMobile}, {"mobileNo", kSessionMobile}, {"recordID", "1"}},
         [](Request& r) { r.recordDetail("1", "101010"); }},
        {kMyPos, "MyPos", kSession, {"mobileNo"}, {}, [](Request& r) { r.myCreditCardMachine(); }},
        {kBankCardBalance,
         "BankCardBalance",
         kSession,
         {"mobileNo", "cardInfo", "cardPassword", "ICCardInfo", "ICCardSerial", "ICCardValidDate", "merchantId",
          "encodeType", "orderId"},
         {{"encodeType", "bankpassword"}, {"orderId", "0000000000000000"}},
         [](Request& r) {
             // BankCardBalance sends the merchant and IC-card elements although only card data,
             // password and order number are given, and encodeType must be bankpassword without
             // being set here.
             r.checkMyCardBalance(
                 {.cardInfo = "FF000002ABCD", .cardPassword = "123456", .orderId = "0000000000000000"});
         }},
        {kMezraCardPay,
         "MezraCardPay",
         kSession,
         {"cardInfo", "cardPassword", "ICCardInfo", "ICCardSerial", "ICCardValidDate", "merchantId", "productId",
          "orderId", "encodeType", "mobileNo", "orderAmt", "payType", "longitude", "latitude"},
         {{"longitude", "116.4074"}, {"latitude", "39.9042"}, {"encodeType", "bankpassword"}},
         [](Request& r) {
             // The longitude and latitude come from the session, not from the arguments: the test
             // stores 116.40741 and the envelope must carry 116.4074, with four decimal places.
             r.cardPay({.cardInfo = "FF000002ABCD",
                        .cardPassword = "123456",
                        .merchantId = "M01",
                        .productId = "P01",
                        .orderId = "2027010100000001",
                        .encodeType = "bankpassword",
                        .orderAmt = "100",
                        .payType = "01"});
         }},
        {kMezraCardPayforStore,
         "MezraCardPayforStore",
         kSession,
         {"cardInfo", "cardPassword", "ICCardInfo", "ICCardSerial", "ICCardValidDate", "merchantId", "productId",
          "orderId", "encodeType", "mobileNo", "orderAmt", "payType"},
         {},
         [](Request& r) {
             // The store variant takes the same fields as cardPay but sends no longitude or
             // latitude, and it is checked only for its element set and token.
             r.mallCardPay({.cardInfo = "FF000002ABCD",
                            .cardPassword = "123456",
                            .merchantId = "M01",
                            .productId = "P01",
                            .orderId = "2027010100000001",
                            .encodeType = "bankpassword",
                            .orderAmt = "100",
                            .payType = "01"});
         }},
        {kMezraAcctPay,
         "MezraAcctPay",
         kSession,
         {"mobileNo", "encodetype", "password", "mobileMac", "acctType", "merchantId", "productId", "orderId",
          "orderAmt", "encodeType", "payType"},
         {{"encodetype", "userpassword"}, {"encodeType", "bankpassword"}},
         [](Request& r) {
             // This builder sends both encodetype and encodeType with different values, so the
             // element and value checks depend on names being compared case-sensitively.
             r.acctPay({.mobileNo = "13800138000",
                        .password = "123456",
                        .mobileMac = "123456",
                        .acctType = "00",
                        .merchantId = "M01",
                        .productId = "P01",
                        .orderId = "2027010100000001",
                        .orderAmt = "100",
                        .payType = "02"});
         }},
        {kCodePay,
         "CodePay",
         kSession,
         {"walletType", "merchantId", "productId", "orderId", "orderAmt", "payAcc", "mobileNo"},
         {{"payAcc", "QR"}},
         [](Request& r) { r.scanToPayWalletType("01", "M01", "P01", "O1", "100", "QR"); }},
        {kCodeOrderPic,
         "CodeOrderPic",
         kSession,
         {"walletType", "merchantId", "productId", "orderId", "orderAmt", "orderDesc", "orderRemark", "mobileNo"},
         {{"orderAmt", "100"}, {"orderId", "O1"}},
         [](Request& r) {
             // The order id and amount given here must reach the envelope unchanged, and
             // orderRemark is sent although it is not given.
             r.scanCodeOrderRequestWalletType({.walletType = "01",
                                               .merchantId = "M01",
                                               .productId = "P01",
                                               .orderAmt = "100",
                                               .orderId = "O1",
                                               .orderDesc = "收款"});
         }},
        {kMezraCash,
         "MezraCash",
         kSession,
         {"cashAmt", "password", "cardIdx", "mobileNo", "cardTag", "mobileMac", "encodeType", "cashType"},
         {{"encodeType", "userpassword"}},
         [](Request& r) { r.takeCash("1000", "123456", "123456", "0", "3445", "1"); }},
        {kClientUpdate2,
         "ClientUpdate2",
         "0000",
         {"instrVersion", "dateType"},
         {},
         [](Request& r) { r.ClientUpdateInstrVersion("2.0.6", "01"); }},
        {kGetQuickBankCard,
         "GetQuickBankCard",
         kSession,
         {"mobileNo"},
         {},
         [](Request& r) { r.getQuickPayMyCardList(); }},
        {kUnbindQuickBankCard,
         "UnbindQuickBankCard",
         kSession,
         {"mobileNo", "bindID"},
         {{"bindID", "QB9"}},
         [](Request& r) { r.quickPayBankCardUnbind("QB9"); }},
        {kQuickBankCardQuery,
         "QuickBankCardQuery",
         kSession,
         {"mobileNo", "cardNo"},
         {},
         [](Request& r) { r.checkBankCardInfo("6222020200112233445"); }},
        {kQuickBankCardApply,
         "QuickBankCardApply",
         kSession,
         {"mobileNo", "payInfo", "encodeType", "orderId", "bindID", "orderAmt", "merchantId", "productId"},
         {{"encodeType", "quickPayment"}},
         [](Request& r) {
             // None of name, IDCard, cardNo or phone appears as an element of its own; the
             // expected set holds payInfo instead, with encodeType fixed to quickPayment.
             r.applyForQuickPay({.name = "张三",
                                 .IDCard = "110101199003070011",
                                 .cardNo = "6222020200112233445",
                                 .phone = "13800138000",
                                 .orderId = "O1",
                                 .orderAmt = "100",
                                 .productId = "P01",
                                 .merchantId = "M01"});
         }},
        {kQuickBankCardConfirm,
         "QuickBankCardConfirm",
         kSession,
         {"mobileNo", "validateCode", "orderId"},
         {{"validateCode", "123456"}},
         [](Request& r) { r.enSureQuickPay("123456", "O1"); }},
        {kQuickBankCardMsg,
         "QuickBankCardMsg",
         kSession,
         {"mobileNo", "orderId"},
         {},
         [](Request& r) { r.getQuickPayCode("O1"); }},
        {kUserSignatureUpload,
         "UserSignatureUpload",
         kSession,
         {"mobile", "longitude", "latitude", "merchantId", "orderId", "signPicAscii", "picSign"},
         {{"mobile", "13800138000"}, {"longitude", "116.4074"}},
         [](Request& r) {
             // This row's number element is named mobile, with no mobileNo, yet its token is still
             // the session token.
             r.UserSignatureUploadMobile({.mobile = "13800138000",
                                          .longitude = "116.4074",
                                          .latitude = "39.9042",
                                          .merchantId = "M01",
                                          .orderId = "O1",
                                          .signPicAscii = "89504E47",
                                          .picSign = "3BDAF5969285188AC756C339F69F5C79"});
         }},
        {kChannel, "Channel", kSession, {"mobileNo"}, {}, [](Request& r) { r.getChannelApplication(); }},
        {kQueryCreditInfo,
         "QueryCreditInfo",
         kSession,
         {"mobileNo", "realName", "accountNo"},
         {{"accountNo", "6225880112233445"}},
         [](Request& r) { r.checkCreditCardInfo("张三", "6225880112233445"); }},
        {kGetBankCardInfoValid,
         "GetBankCardInfoValid",
         kSession,
         {"mobileNo", "cardNo"},
         {},
         [](Request& r) { r.searchAlreadyCarNum("6222020200112233445"); }},
        {kGetBankCardInfoValidState,
         "GetBankCardInfoValidState",
         kSession,
         {"mobileNo", "cardNo"},
         {},
         [](Request& r) { r.searchAlreadyCarNumStatu("6222020200112233445"); }},
        {kBankCardInfoValid,
         "BankCardInfoValid",
         kSession,
         {"mobileNo", "fourPhone", "cardNo", "certPid", "realName"},
         {{"fourPhone", "13800138000"}, {"realName", "张三"}},
         [](Request& r) { r.carCheckName("张三", "6222020200112233445", "13800138000", "110101199003070011"); }},
        {kBindQuickPayPSAM,
         "BindQuickPayPSAM",
         kSession,
         {"mobileNo", "organization"},
         {},
         [](Request& r) { r.quickPayCode("1234567890123456"); }},
        {kGetQuickPayPSAM, "GetQuickPayPSAM", kSession, {"mobileNo"}, {}, [](Request& r) { r.quickPayCodeState(); }},
        {kTradeFlow,
         "TradeFlow",
         "0000",
         {"mobileNo"},
         {{"mobileNo", "13512345678"}},
         [](Request& r) { r.getPhoneNumber("13512345678"); }},
        {kBindTerminal,
         "BindTerminal",
         "0000",
         {"mobileNo", "optType", "deviceId", "psamId"},
         {{"optType", "1"}, {"deviceId", ""}, {"psamId", ""}},
         [](Request& r) { r.getBuleToothDeviceNumberWithInteger("1", "", "", "13800138000"); }},
        {kGetFeerate,
         "GetFeerate",
         "0000",
         {"mobileNo", "versionStatus", "tradeDelay", "money"},
         {{"money", "100000"}},
         [](Request& r) { r.getFeerateWithVersionStatus("1", "0", "100000"); }},
    };
}

// Uses the loopback fixture unchanged, so each test gets fresh simulators, stored values and
// session.
class CatalogueTest : public LoopbackPlatform {};

TEST_F(CatalogueTest, EveryBuilderReachesTheSimulatorWithItsElementsAndToken) {
    // Signing in first fills the session token and mobile number that kSession rows and
    // kSessionMobile values resolve to.
    signIn();
    auto session = app::UserBaseData::current();
    // The float 116.40741 is stored so that the four-decimal formatting shows: the MezraCardPay
    // row expects 116.4074.
    session->setLon(116.40741f);
    session->setLat(39.9042f);
    // These stored picker choices feed builders that take no arguments: GetBranch sends 11, 1100
    // and 102, and BankCardBind sends the branch id 102110000001 as bankId.
    platform::store::UserDefaults::standard().setObject("11", "provincesID");
    platform::store::UserDefaults::standard().setObject("1100", "cityID");
    platform::store::UserDefaults::standard().setObject("102", "bankID");
    platform::store::UserDefaults::standard().setObject("102110000001", "branchID");

    std::set<app::RequestTypeCode> covered;
    // Reply codes with which the simulator rejects an envelope outright. Any other code, a
    // business failure included, counts as the builder having passed the simulator's checks.
    const std::set<std::string> simRefusals = {
        sim::kBadSignatureCode,  sim::kMalformedEnvelopeCode, sim::kUnknownOperationCode, sim::kMissingFieldCode,
        sim::kBadFixedTokenCode, sim::kBadCredentialCode,     sim::kSessionEndedCode};
    // Each code goes into covered so the end of the test can prove that every code has a row.
    for (const Row& row : rows()) {
        SCOPED_TRACE(std::to_string(row.code) + " " + row.operation);
        covered.insert(row.code);
        // Counting replies before sending ties the wait to this row's reply.
        std::size_t before = recorder_->replies.size();
        auto r = request();
        row.send(*r);
        // ASSERT stops the whole test here, since a missing reply would leave the recorder and the
        // simulator's last exchange out of step with the rows that follow.
        ASSERT_TRUE(awaitReplies(before + 1));
        // The recorder keeps the code the delegate was called with, so this checks that the reply
        // is routed under the builder's own code. The two ID-card uploads share one operation with
        // the identity upload but must keep distinct codes.
        EXPECT_EQ(recorder_->replies.back().second, row.code);

        // After the reply has arrived, the last envelope the simulator decoded is this row's.
        const sim::SimExchange& seen = lastExchange();
        ASSERT_TRUE(seen.request.has_value());
        EXPECT_TRUE(seen.signatureValid);
        EXPECT_EQ(seen.operation, row.operation);
        // Pointer comparison with the sentinels picks the expected token: the session token, the
        // session mobile number, or the row's fixed text such as 0000.
        std::string token = row.token == kSession         ? *session->token()
                            : row.token == kSessionMobile ? *session->mobileNo()
                                                          : row.token;
        EXPECT_EQ(*seen.request->attribute("token"), token);

        std::vector<std::string> elements;
        for (const auto& [name, value] : seen.request->children) elements.push_back(name);
        // Every envelope carries these four elements besides the operation's own.
        std::vector<std::string> expected = {"transLogNo", "transDate", "transTime", "sign"};
        expected.insert(expected.end(), row.elements.begin(), row.elements.end());
        // Multisets ignore element order but count repeats, so a missing, extra or duplicated
        // element fails the check.
        EXPECT_EQ(std::multiset<std::string>(elements.begin(), elements.end()),
                  std::multiset<std::string>(expected.begin(), expected.end()));
        // Only the listed values are compared. Here kSessionMobile is matched by content, since
        // value is a std::string, and is replaced with the session's number.
        for (const auto& [name, value] : row.values)
            EXPECT_EQ(seen.request->value(name), value == kSessionMobile ? *session->mobileNo() : value) << name;

        // A reply without respCode gives an empty string, which is not in the refusal set.
        std::string code = recorder_->replies.back().first.value("respCode", "");
        EXPECT_FALSE(simRefusals.contains(code)) << recorder_->replies.back().first.dump();
    }
    // Codes 0 through 57 without 17, 18 and 19 make up the expected set of 55 codes, so any new
    // code in that range needs a row before this check passes.
    std::set<app::RequestTypeCode> all;
    for (int code = 0; code <= 57; ++code)
        if (code < 17 || code > 19) all.insert(code);
    EXPECT_EQ(covered, all);
    // No builder triggered the session-end handler, so the session token stayed accepted through
    // every row.
    EXPECT_TRUE(sessionEnds_.empty());
}

}  // namespace
}  // namespace test
