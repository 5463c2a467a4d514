// The one gateway to the payment platform: a screen creates a Request with itself as
// delegate and calls one builder; the reply reaches the delegate's responseWithDict() with
// the builder's request-type code.
//
// Every builder call is an exchange of its own. An exchange in flight keeps its Request and
// the delegate it was sent for alive, so a screen that closes meanwhile still gets the reply,
// the time-out or the failure. The Request itself refers to its delegate weakly, so a screen
// holding its Request forms no cycle. Main thread only.
//
// Outcomes of an envelope exchange:
// - a reply (2xx, any content type): read, the serial advanced, then routed: "0001"/"0002"
//   (the session is no longer valid) go to the session-end handler, never to the delegate;
//   everything else (an empty dictionary for a reply that is not XML) to the delegate;
// - a time-out (60 s on the platform clock): timeoutReply() to the delegate;
// - any other transport failure: transportFailureReply() to the delegate.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/gateway/RequestDict.h"
#include "app/gateway/RequestTypeCode.h"
#include "app/gateway/ResponseData.h"
#include "platform/net/HttpClient.h"
#include "platform/text/Bytes.h"

namespace app {

class Request : public std::enable_shared_from_this<Request> {
  public:
    static std::shared_ptr<Request> initWithDelegate(std::shared_ptr<ResponseData> delegate);

    std::shared_ptr<ResponseData> delegate() const { return delegate_.lock(); }
    void setDelegate(std::shared_ptr<ResponseData> delegate);

    // Builds, signs and sends one envelope operation. Only the builders call it.
    void requestWithDict(const RequestDict& dict, RequestTypeCode requestType);

    // Parameters of the builders that send many values: one member per value sent, named as the
    // field it fills (the values of a credential block as the block names them). An argument the
    // operation does not send has no member.
    struct CardPayment {  // cardPay (34), mallCardPay (35)
        std::string cardInfo;
        std::string cardPassword;  // the card PIN; sent as its card-PIN block for orderId
        std::string ICCardInfo, ICCardSerial, ICCardValidDate, merchantId, productId, orderId, encodeType, orderAmt,
            payType;
    };
    struct CardBalanceQuery {  // checkMyCardBalance (33): its productId and encodeType arguments are not sent
        std::string cardInfo;
        std::string cardPassword;  // the card PIN; sent as its card-PIN block for orderId
        std::string ICCardInfo, ICCardSerial, ICCardValidDate, merchantId, orderId;
    };
    struct AccountPayment {  // acctPay (36): "encodetype" and "encodeType" are fixed texts, never arguments
        std::string mobileNo;
        std::string password;  // always sent as its password block for orderId
        std::string mobileMac, acctType, merchantId, productId, orderId, orderAmt, payType;
    };
    struct CodeOrder {  // scanCodeOrderRequestWalletType (38)
        std::string walletType, merchantId, productId, orderAmt, orderId, orderDesc, orderRemark;
    };
    struct QuickPayApplication {                               // applyForQuickPay (44)
        std::string name, IDCard, cardNo, vaild, cvv2, phone;  // sent together as the quick-pay block "payInfo"
        std::string orderId, bindID, orderAmt, productId, merchantId;
    };
    struct SignatureUpload {  // UserSignatureUploadMobile (47)
        std::string mobile, longitude, latitude, merchantId, orderId, signPicAscii, picSign;
    };
    struct OrderApplication {  // applyOrderMobileNo (7)
        std::string mobileNo, merchantId, productId, orderAmt, orderDesc, orderRemark, commodityIDs, payTool;
    };

    // ==== Operation builders ================================================================
    // One per server operation, defined in RequestCatalogue.cpp (and files beside it). Each
    // fills its dictionary with operation() and calls requestWithDict() with its code.
    void userAgreement();                                                                         // 3
    void ClientUpdateInstrVersion(const std::string& instrVersion, const std::string& dateType);  // 40
    // Sign-in, account, profile, messages and start-up.
    void userLoginWithAccount(const std::string& account, const std::string& password);  // 0
    void userSignWithAccount(const std::string& account, const std::string& password,
                             const std::string& mobileMac);                                // 1
    void getMobileMacWithAccount(const std::string& account, const std::string& appType);  // 2
    void backPasswordWithMobileNo(const std::string& mobileNo, const std::string& newPassword,
                                  const std::string& cardID, const std::string& mobileMac,
                                  const std::string& realNmae);  // 4
    void changePasswordWithMobileNo(const std::string& mobileNo, const std::string& newPassword,
                                    const std::string& olePassword, const std::string& mobileMac);              // 5
    void userInfo(const std::string& mobileNo);                                                                 // 6
    void getVirtualAccountBalance(const std::string& acctType, const std::string& token);                       // 12
    void upPhotoImage(platform::ByteView image);                                                                // 13
    void upPhotoHeadImage(platform::ByteView image);                                                            // 14
    void getPhotoHeadImage();                                                                                   // 15
    void realNameAuthentication(const std::string& realName, const std::string& ID);                            // 16
    void upIDcardPositive(platform::ByteView image);                                                            // 20
    void upIDcardReverse(platform::ByteView image);                                                             // 21
    void msgList(const std::string& firstMsgID, const std::string& lastMsgID, const std::string& requestType);  // 22
    void getChannelApplication();                                                                               // 48

    // Card payment, account payment, scan payment, quick pay, card checks and reader binding.
    void checkMyCardBalance(const CardBalanceQuery& query);  // 33
    void cardPay(const CardPayment& payment);                // 34
    void mallCardPay(const CardPayment& payment);            // 35
    void acctPay(const AccountPayment& payment);             // 36
    void scanToPayWalletType(const std::string& walletType, const std::string& merchantId, const std::string& productId,
                             const std::string& orderId, const std::string& orderAmt,
                             const std::string& payAcc);                               // 37
    void scanCodeOrderRequestWalletType(const CodeOrder& order);                       // 38
    void getQuickPayMyCardList();                                                      // 41
    void quickPayBankCardUnbind(const std::string& bindID);                            // 42
    void checkBankCardInfo(const std::string& cardNo);                                 // 43
    void applyForQuickPay(const QuickPayApplication& application);                     // 44
    void enSureQuickPay(const std::string& validateCode, const std::string& orderID);  // 45
    void getQuickPayCode(const std::string& orderId);                                  // 46
    void UserSignatureUploadMobile(const SignatureUpload& upload);                     // 47
    void searchAlreadyCarNum(const std::string& cardNo);                               // 50
    void searchAlreadyCarNumStatu(const std::string& cardNo);                          // 51
    void carCheckName(const std::string& realName, const std::string& cardNum, const std::string& phone,
                      const std::string& idCard);        // 52
    void quickPayCode(const std::string& organization);  // 53
    void quickPayCodeState();                            // 54
    void getBuleToothDeviceNumberWithInteger(const std::string& optType, const std::string& deviceId,
                                             const std::string& psamId, const std::string& PhoneNumber);  // 56

    // Orders, goods, bank cards, places, records, withdrawals and rates.
    void applyOrderMobileNo(const OrderApplication& order);  // 7
    void getMallListmobile(const std::string& mobile, const std::string& firstData, const std::string& lastData,
                           const std::string& dataSize, const std::string& requestType);  // 8
    void addMallDataMobileNo(const std::string& mobileNo, const std::string& icon, const std::string& title,
                             const std::string& price, const std::string& amount);             // 9
    void DeleteMallDataMobileNo(const std::string& mobileNo, const std::string& commodityID);  // 10
    // `icon`, `title` and `price` are sent only when given.
    void changeMallDataMobileNo(const std::string& mobileNo, const std::string& commodityID,
                                const std::optional<std::string>& icon, const std::optional<std::string>& title,
                                const std::optional<std::string>& price, const std::string& amount);  // 11
    void bankListAndbindType(const std::string& bindType);                                            // 23
    void BankofProvinces();                                                                           // 24
    // The city list of a province; refused (nothing sent) without a province code.
    void BankofCity(const std::string& provinceCode);  // 25
    void GetBankHeadQuarter();                         // 26
    // The branches of the stored bank, province and city ("bankID", "provincesID", "cityID");
    // refused without any of them.
    void GetBranch();  // 27
    // Binds the card at the stored branch ("branchID"); refused without one.
    void BankCardBind(const std::string& accountNo, const std::string& bandType);  // 28
    void BankCardUnBind(const std::string& cardIdx);                               // 29
    void recordList(const std::string& filter, const std::string& firstMsgID, const std::string& lastMsgID,
                    const std::string& requestType);                          // 30
    void recordDetail(const std::string& recordID, const std::string& time);  // 31
    void myCreditCardMachine();                                               // 32
    void takeCash(const std::string& cashAmt, const std::string& password, const std::string& mobileMac,
                  const std::string& cashType, const std::string& cardTag, const std::string& cardIdx);  // 39
    void checkCreditCardInfo(const std::string& realName, const std::string& cardNum);                   // 49
    void getPhoneNumber(const std::string& mobileNo);                                                    // 55
    void getFeerateWithVersionStatus(const std::string& versionStatus, const std::string& tradeDelay,
                                     const std::string& money);  // 57

    // The mall's JSON operations (58-64), sent by requestWithDict(form, code, path).
    void getAD();                                                                                             // 58
    void getProductWithCardId(const std::string& cateId);                                                     // 59
    void getInfoWithMobile(const std::string& mobile);                                                        // 60
    void sendInfo();                                                                                          // 61
    void getDetailInfoWithProductId(const std::string& productId, const std::string& traceabilityId);         // 62
    void getMoneyInfoWithProductId(const std::string& productId, const nlohmann::ordered_json& productList);  // 63
    void gettotalMoneyWithProductLists(const nlohmann::ordered_json& productLists, const std::string& mobile,
                                       const std::string& total);  // 64

    // The operation name of an envelope code ("UserLogin" for 0); every code 0-57 but 17-19.
    static const char* operationName(RequestTypeCode code);
    // A builder that cannot send its operation (a credential block that cannot be encoded, a
    // mall message that cannot be written) tells its delegate on the main loop with
    // {"respCode": kRefusedCode, "respDesc": why} and sends nothing. The code is the time-out
    // reply's on purpose: screens treat a "1001" as a request that did not go through (they
    // show its text and stay where they are), which is what a refusal is; none acts on the
    // difference, and the text says which it was.
    static constexpr const char* kRefusedCode = "1001";
    static constexpr const char* kUnsendableMessage = "请求无法发送,请稍后重试";

    // The mall's JSON sender: posts `form` ({"REQ_MESSAGE": text}) to the mall's base address
    // followed by `path`. Replies that are non-empty JSON objects reach the delegate; any other
    // reply reaches it as transportFailureReply(), so a screen waiting on it always hears back.
    // A reply under a content type the mall does not send that ends the session ("0001",
    // "0002") returns to sign-in, as on the envelope path.
    void requestWithDict(const nlohmann::ordered_json& form, RequestTypeCode requestType, const std::string& path);
    // Pretty-printed JSON text; nothing when the object cannot be written.
    static std::optional<std::string> DataTOjsonString(const nlohmann::ordered_json& object);
    // The parsed reply when the bytes are a non-empty JSON object; otherwise nothing.
    static std::optional<nlohmann::ordered_json> toJSONData(std::string_view bytes);

  private:
    static RequestDict operationFor(RequestTypeCode code);
    void refuse(RequestTypeCode code, const std::string& message);
    // The password entry `key`: a text of exactly 256 characters is taken as already encoded
    // (unless `always`), anything else becomes a password block for `account`. False, with
    // the refusal on its way, when the block cannot be made.
    bool setPasswordBlock(RequestDict& dict, const char* key, const std::string& password, const std::string& account,
                          RequestTypeCode code, bool always = false);
    // "cardPassword": the card-PIN block of `pin` for `account`.
    bool setPinBlock(RequestDict& dict, const std::string& pin, const std::string& account, RequestTypeCode code);
    void sendWithSessionMobileNo(RequestTypeCode code, std::initializer_list<RequestDict::Entry> entries = {});
    void uploadImage(RequestTypeCode code, const char* imageKey, const char* applyType, platform::ByteView image);
    void sendCardPay(RequestTypeCode code, const CardPayment& payment, bool withPosition);
    void sendMall(RequestTypeCode code, const char* path, const nlohmann::ordered_json& body);
    void onMallReply(const platform::HttpResponse& response, RequestTypeCode requestType,
                     const std::shared_ptr<ResponseData>& target);

  public:
    // ==== end of operation builders =========================================================

    // {"respCode":"1001","respDesc":"请求超时,请稍后重试"}
    static nlohmann::ordered_json timeoutReply();
    // Any other transport failure: {"respCode":"1009","respDesc":"网络连接失败,请稍后重试"}.
    static nlohmann::ordered_json transportFailureReply();
    // Shared with kRefusedCode (see there).
    static constexpr const char* kTimeoutCode = "1001";
    // A code no server reply uses: screens act on the server's 1002 to 1005 (card check,
    // photo upload), and a lost connection must not look like one of those answers.
    static constexpr const char* kTransportFailureCode = "1009";

    // The return to sign-in for replies that end the session: receives the reply's respDesc.
    // The shell installs it (toast + back to sign-in); without one the reply is only logged.
    using SessionEndHandler = std::function<void(const std::string& respDesc)>;
    static void setSessionEndHandler(SessionEndHandler handler);
    // True for "0001" and "0002".
    static bool endsSession(const nlohmann::ordered_json& reply);
    // Hands a reply that ends the session to the session-end handler (only logged without one).
    static void endSession(const nlohmann::ordered_json& reply);

    // The stored transaction serial "transLogNo" as an integer (0 when absent).
    static long currentSerial();

    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

  protected:
    explicit Request(std::shared_ptr<ResponseData> delegate);

    // A new request dictionary: "application" and "token" first.
    static RequestDict operation(const std::string& application, const std::string& token);
    // The session's token and mobile number (empty text when absent).
    static std::string sessionToken();
    static std::string sessionMobileNo();

    // The transport, shared by the envelope and mall senders: posts `http` and runs `handler`
    // once on the main loop with the outcome and the delegate to answer: the one the exchange
    // started with (kept alive meanwhile), or the current one if it was replaced since.
    using TransportHandler =
        std::function<void(const platform::HttpResponse&, const std::shared_ptr<ResponseData>& target)>;
    void post(platform::HttpRequest http, TransportHandler handler);
    // Calls target->responseWithDict() (nothing when there is no target).
    static void deliver(const nlohmann::ordered_json& dict, RequestTypeCode requestType,
                        const std::shared_ptr<ResponseData>& target);

  private:
    void onEnvelopeReply(const platform::HttpResponse& response, RequestTypeCode requestType,
                         const std::shared_ptr<ResponseData>& target);

    std::weak_ptr<ResponseData> delegate_;
    unsigned delegateGeneration_ = 0;
};

}  // namespace app
