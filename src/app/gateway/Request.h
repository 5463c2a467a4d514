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
#include <string>

#include <nlohmann/json.hpp>

#include "app/gateway/RequestDict.h"
#include "app/gateway/RequestTypeCode.h"
#include "app/gateway/ResponseData.h"
#include "platform/net/HttpClient.h"

namespace app {

class Request : public std::enable_shared_from_this<Request> {
public:
    static std::shared_ptr<Request> initWithDelegate(std::shared_ptr<ResponseData> delegate);

    std::shared_ptr<ResponseData> delegate() const { return delegate_.lock(); }
    void setDelegate(std::shared_ptr<ResponseData> delegate);

    // Builds, signs and sends one envelope operation. Only the builders call it.
    void requestWithDict(const RequestDict& dict, RequestTypeCode requestType);

    // ==== Operation builders ================================================================
    // One per server operation, defined in RequestCatalogue.cpp (and files beside it). Each
    // fills its dictionary with operation() and calls requestWithDict() with its code.
    void userAgreement();                                                                  // 3
    void ClientUpdateInstrVersion(const std::string& instrVersion, const std::string& dateType);  // 40
    // ==== end of operation builders =========================================================

    // {"respCode":"1001","respDesc":"请求超时,请稍后重试"}
    static nlohmann::ordered_json timeoutReply();
    // Any other transport failure: {"respCode":"1002","respDesc":"网络连接失败,请稍后重试"}.
    static nlohmann::ordered_json transportFailureReply();
    static constexpr const char* kTimeoutCode = "1001";
    static constexpr const char* kTransportFailureCode = "1002";

    // The return to sign-in for replies that end the session: receives the reply's respDesc.
    // The shell installs it (toast + back to sign-in); without one the reply is only logged.
    using SessionEndHandler = std::function<void(const std::string& respDesc)>;
    static void setSessionEndHandler(SessionEndHandler handler);
    // True for "0001" and "0002".
    static bool endsSession(const nlohmann::ordered_json& reply);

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
