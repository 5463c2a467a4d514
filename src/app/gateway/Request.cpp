/*
 * Implements Request's envelope path. requestWithDict() checks that a configuration is installed
 * and the settings can be written, builds a signed form body and sends it through post().
 * onEnvelopeReply() then turns the outcome into one dictionary for the delegate. The transaction
 * serial passes between exchanges in the stored "transLogNo" value: each reply's serial plus one
 * is written back before the reply is routed. Session-ending replies go to the one process-wide
 * handler instead. Delegate generations let a reply follow a setDelegate() made while it was in
 * flight.
 */
#include "app/gateway/Request.h"

#include <mutex>

#include "app/config/AppConfig.h"
#include "app/data/UserBaseData.h"
#include "app/gateway/LogRedaction.h"
#include "app/gateway/Utils.h"
#include "app/gateway/XML.h"
#include "platform/core/RunLoop.h"
#include "platform/log/Log.h"
#include "platform/store/UserDefaults.h"
#include "platform/text/LeadingNumber.h"

namespace app {
namespace {

constexpr const char* kLog = "gateway";
constexpr const char* kSerialKey = "transLogNo";

// A function-local static, so the handler exists before anyone installs one. It stays empty until
// setSessionEndHandler() is called.
Request::SessionEndHandler& sessionEndHandler() {
    static Request::SessionEndHandler handler;
    return handler;
}

// The serial after a reply: its "transLogNo" plus one, kept to six digits. A reply without a
// usable serial (absent, not a number, negative) restarts at 1.
long nextSerial(const nlohmann::ordered_json& reply) {
    // For example, a reply serial "000123" gives 124, while "999999" gives (999999 + 1) % 1000000
    // = 0, so the serial wraps to 0, not 1. A serial sent as a JSON number restarts at 1.
    auto it = reply.find("transLogNo");
    if (it == reply.end() || !it->is_string()) return 1;
    auto value = platform::text::leadingInteger(it->get<std::string>());
    if (!value || *value < 0) return 1;
    return static_cast<long>((*value % 1000000 + 1) % 1000000);
}

// False when the serial could not be written to disk (it is kept in memory all the same).
bool storeSerial(long serial) {
    char text[16];
    // The serial is zero-padded to six digits, so 124 is stored as "000124". Serials kept below
    // 1000000 fit the 16-byte buffer.
    std::snprintf(text, sizeof text, "%06ld", serial);
    auto& defaults = platform::store::UserDefaults::standard();
    defaults.setObject(std::string(text), kSerialKey);
    return defaults.synchronize();
}

}  // namespace

std::shared_ptr<Request> Request::initWithDelegate(std::shared_ptr<ResponseData> delegate) {
    return std::shared_ptr<Request>(new Request(std::move(delegate)));
}

Request::Request(std::shared_ptr<ResponseData> delegate) : delegate_(delegate) {}

void Request::setDelegate(std::shared_ptr<ResponseData> delegate) {
    delegate_ = delegate;
    // Bumping the generation tells exchanges in flight that the delegate they pinned was replaced,
    // so they answer the new one.
    ++delegateGeneration_;
}

nlohmann::ordered_json Request::timeoutReply() {
    return {{"respCode", kTimeoutCode}, {"respDesc", "请求超时,请稍后重试"}};
}

nlohmann::ordered_json Request::transportFailureReply() {
    return {{"respCode", kTransportFailureCode}, {"respDesc", "网络连接失败,请稍后重试"}};
}

void Request::setSessionEndHandler(SessionEndHandler handler) { sessionEndHandler() = std::move(handler); }

bool Request::endsSession(const nlohmann::ordered_json& reply) {
    auto it = reply.find("respCode");
    // A respCode that is absent or not text never ends the session.
    return it != reply.end() && it->is_string() && (*it == "0001" || *it == "0002");
}

long Request::currentSerial() {
    auto stored = platform::store::UserDefaults::standard().stringForKey(kSerialKey);
    if (!stored) return 0;
    auto value = platform::text::leadingInteger(*stored);
    // Stored text that is unparsable or not positive reads as 0. Larger values are reduced modulo
    // 1000000, so "1234567" reads as 234567.
    return value && *value > 0 ? static_cast<long>(*value % 1000000) : 0;
}

RequestDict Request::operation(const std::string& application, const std::string& token) {
    RequestDict dict;
    dict.set("application", application);
    dict.set("token", token);
    return dict;
}

// Reads the record that UserBaseData::current() returns, so setCurrent() changes which token later
// requests carry.
std::string Request::sessionToken() { return UserBaseData::current()->token().value_or(""); }

std::string Request::sessionMobileNo() { return UserBaseData::current()->mobileNo().value_or(""); }

void Request::deliver(const nlohmann::ordered_json& dict, RequestTypeCode requestType,
                      const std::shared_ptr<ResponseData>& target) {
    if (target) target->responseWithDict(dict, requestType);
}

void Request::post(platform::HttpRequest http, TransportHandler handler) {
    // The callback captures self and the pinned delegate, which keeps both alive until the outcome
    // arrives even if the screen drops them.
    auto self = shared_from_this();
    auto pinned = delegate_.lock();
    unsigned generation = delegateGeneration_;
    platform::HttpClient::post(
        std::move(http), [self, pinned, generation, handler = std::move(handler)](platform::HttpResponse response) {
            // With the same generation, the delegate pinned at send time is answered. If the
            // generation changed, whatever delegate is set now is answered, which may be null if
            // it is gone.
            auto target = self->delegateGeneration_ == generation ? pinned : self->delegate_.lock();
            handler(response, target);
        });
}

void Request::requestWithDict(const RequestDict& dict, RequestTypeCode requestType) {
    auto config = AppConfig::current();
    if (!config) {
        platform::log::error(kLog) << "no configuration installed; request " << requestType << " not sent";
        // Answered like any exchange: later, on the main loop, never inside the builder call.
        platform::postMain(
            [target = delegate_.lock(), requestType] { deliver(transportFailureReply(), requestType, target); });
        return;
    }
    // A serial only leaves once it is on disk: one held only in memory would be sent again
    // after a restart. While the settings cannot be written, requests are answered as failed.
    if (!platform::store::UserDefaults::standard().synchronize()) {
        platform::log::error(kLog) << "transaction serial not saved; request " << requestType << " not sent";
        platform::postMain(
            [target = delegate_.lock(), requestType] { deliver(transportFailureReply(), requestType, target); });
        return;
    }
    EnvelopeFacts facts = XML::currentFacts();

    platform::HttpRequest http;
    http.url = config->platform.url();
    http.headers = {{"Content-Type", "application/x-www-form-urlencoded;charset=UTF-8"}};
    http.body = "requestXml=" + signedEnvelope(XML::envelope(dict, facts), config->signingKey);
    http.acceptableContentTypes = {"text/html"};
    http.caFile = config->caFile;
    http.maxResponseBytes = XML::kMaxReplyBytes;

    platform::log::info(kLog) << "request " << requestType << " serial " << facts.serial << " " << redactedForLog(dict);
    post(std::move(http), [self = shared_from_this(), requestType](const platform::HttpResponse& response,
                                                                   const std::shared_ptr<ResponseData>& target) {
        self->onEnvelopeReply(response, requestType, target);
    });
}

void Request::onEnvelopeReply(const platform::HttpResponse& response, RequestTypeCode requestType,
                              const std::shared_ptr<ResponseData>& target) {
    using platform::HttpOutcome;
    // Time-outs are checked before other failures so they get their own code: 1001 rather than
    // 1009.
    if (response.outcome == HttpOutcome::TimedOut) {
        platform::log::warning(kLog) << "请求超时 (request " << requestType << ")";
        deliver(timeoutReply(), requestType, target);
        return;
    }
    if (response.outcome == HttpOutcome::Failed) {
        platform::log::warning(kLog) << "request " << requestType << " failed: " << response.error << " ("
                                     << response.errorCode << ")";
        deliver(transportFailureReply(), requestType, target);
        return;
    }
    ReplyError why;
    // An unreadable reply still yields a dictionary (empty when it is not XML), and it is still
    // logged, has its serial advanced and is routed.
    auto reply = XML::deXMLWithData(bytesOf(response.body), &why);
    if (why.kind != ReplyErrorKind::None)
        platform::log::warning(kLog) << "reply to request " << requestType << " unreadable: " << why.message;
    // The serial advances before routing, even for session-ending replies. An unreadable reply
    // restarts it at 1.
    if (long serial = nextSerial(reply); !storeSerial(serial))
        platform::log::error(kLog) << "serial " << serial << " not saved; no request is sent until it is";
    platform::log::info(kLog) << "resp " << requestType << " " << redactedForLog(reply);
    if (auto desc = reply.find("respDesc"); desc != reply.end() && desc->is_string())
        platform::log::info(kLog) << "respDesc返回-"
                                  << URLDecodedString(desc->get<std::string>()).value_or(desc->get<std::string>());
    // A session-ending reply never reaches the delegate; returning endSession()'s void result
    // stops here.
    if (endsSession(reply)) return endSession(reply);
    deliver(reply, requestType, target);
}

void Request::endSession(const nlohmann::ordered_json& reply) {
    std::string desc = BaseData::textEntry(reply, "respDesc").value_or("");
    // Only the reply's respDesc reaches the handler, and an absent one is passed as empty text.
    if (auto& handler = sessionEndHandler())
        handler(desc);
    else
        platform::log::warning(kLog) << "session ended (" << desc << "); no sign-in screen to return to";
}

}  // namespace app
