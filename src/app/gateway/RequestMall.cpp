// The mall's JSON operations: a message of "REQ_HEAD" and "REQ_BODY", pretty-printed into the
// form field "REQ_MESSAGE" and posted to the operation's path under the mall's base address.
// This form has no signature, no envelope attributes and no transaction serial.
#include "app/config/AppConfig.h"
#include "app/gateway/Request.h"
#include "app/gateway/Utils.h"
#include "app/gateway/XML.h"
#include "app/util/DateUtil.h"
#include "platform/log/Log.h"

namespace app {
namespace {

using namespace RequestType;
using Json = nlohmann::ordered_json;

constexpr const char* kLog = "mall";

// The two terminal and organisation pairs the mall knows the application by.
struct Pair {
    const char* termId;
    const char* orgId;
};
constexpr Pair kPairA{"99999900", "000000039"};
constexpr Pair kPairB{"99999903", "000000001"};

Json body(const Pair& pair) { return {{"termId", pair.termId}, {"orgId", pair.orgId}, {"busType", "100061"}}; }

// "TransDate" and "TransTime" of the moment the builder runs.
void addTransTime(Json& body) {
    auto now = platform::wallNow();
    body["TransDate"] = DateUtil::stringByDate(now, "yyyyMMdd");
    body["TransTime"] = DateUtil::stringByDate(now, "HHmmss");
}

}  // namespace

std::optional<std::string> Request::DataTOjsonString(const Json& object) {
    auto text = returnJsonStrWithObject(object);
    if (!text) platform::log::warning(kLog) << "Got an error: the message cannot be written as JSON";
    return text;
}

std::optional<Json> Request::toJSONData(std::string_view bytes) {
    // The envelope path's bounds: its size cap, and its depth and key bounds for JSON.
    if (bytes.size() > XML::kMaxReplyBytes) return std::nullopt;
    auto value = returnObjectWithJsonStr(bytes);
    if (!value || !value->is_object() || value->empty()) return std::nullopt;
    return value;
}

void Request::sendMall(RequestTypeCode code, const char* path, const Json& requestBody) {
    Json message = {{"REQ_HEAD", {{"TRAN_SCUESSS", "1"}}}, {"REQ_BODY", requestBody}};
    auto text = DataTOjsonString(message);
    if (!text) return refuse(code, kUnsendableMessage);
    requestWithDict(Json{{"REQ_MESSAGE", *text}}, code, path);
}

void Request::requestWithDict(const Json& form, RequestTypeCode code, const std::string& path) {
    auto config = AppConfig::current();
    if (!config) return refuse(code, kUnsendableMessage);
    platform::HttpRequest http;
    http.url = config->mall.url(path);
    http.headers = {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"}};
    std::string encoded;
    for (const auto& [key, value] : form.items()) {
        if (!encoded.empty()) encoded += '&';
        encoded +=
            Utils::urlEncode(key) + '=' + Utils::urlEncode(value.is_string() ? value.get<std::string>() : value.dump());
    }
    http.body = std::move(encoded);
    http.acceptableContentTypes = {"text/html", "text/plain", "application/json"};
    http.caFile = config->caFile;
    http.maxResponseBytes = XML::kMaxReplyBytes;
    platform::log::info(kLog) << "mall request " << code << " " << path;
    post(std::move(http), [self = shared_from_this(), code](const platform::HttpResponse& response,
                                                            const std::shared_ptr<ResponseData>& target) {
        self->onMallReply(response, code, target);
    });
}

void Request::onMallReply(const platform::HttpResponse& response, RequestTypeCode code,
                          const std::shared_ptr<ResponseData>& target) {
    using platform::HttpOutcome;
    switch (response.outcome) {
        case HttpOutcome::Success: {
            platform::log::info(kLog) << "suceess is: " << response.body.size() << " bytes";
            auto reply = toJSONData(response.body);
            if (reply) return deliver(*reply, code, target);
            // A screen waits on every request it sends (a HUD, a pull-down, an order in flight):
            // an unreadable reply is answered as a failed exchange.
            platform::log::warning(kLog) << "mall reply " << code << " is not a JSON object";
            break;
        }
        case HttpOutcome::TimedOut:
            platform::log::warning(kLog) << "请求超时 (mall request " << code << ")";
            deliver(timeoutReply(), code, target);
            return;
        case HttpOutcome::UndecodableContent: {
            auto reply = toJSONData(response.body);
            if (reply && endsSession(*reply)) return endSession(*reply);
            if (!reply) break;
            deliver(*reply, code, target);
            platform::log::info(kLog) << "resp " << code << " (" << response.contentType << ")";
            return;
        }
        case HttpOutcome::Failed:
            break;
    }
    platform::log::warning(kLog) << "mall request " << code << " failed: " << response.error;
    deliver(transportFailureReply(), code, target);
}

void Request::getAD() { sendMall(kMallAdverts, "MALL0004.json?", body(kPairA)); }

void Request::getProductWithCardId(const std::string& cateId) {
    Json b = body(kPairB);
    b["cateId"] = cateId;
    sendMall(kMallProducts, "MALL0002.json?", b);
}

void Request::getInfoWithMobile(const std::string& mobile) {
    Json b = body(kPairA);
    b["mobile"] = mobile;
    sendMall(kMallOrders, "MALL0006.json?", b);
}

void Request::sendInfo() {
    Json b = body(kPairB);
    b["cateId"] = "";
    b["series"] = "1";
    b["totalSeries"] = "3";
    sendMall(kMallCategories, "MALL0001.json?", b);
}

void Request::getDetailInfoWithProductId(const std::string& productId, const std::string& traceabilityId) {
    Json b = body(kPairA);
    addTransTime(b);
    b["productId"] = productId;
    b["isTerm"] = "0";
    b["traceabilityId"] = traceabilityId;
    sendMall(kMallDetail, "MALL0003.json?", b);
}

// The product id is not sent on purpose: the product list names every product.
void Request::getMoneyInfoWithProductId(const std::string& /*productId*/, const Json& productList) {
    Json b = body(kPairA);
    addTransTime(b);
    b["isTerm"] = "0";
    b["products"] = productList;
    sendMall(kMallAmount, "MALL0007.json?", b);
}

void Request::gettotalMoneyWithProductLists(const Json& productLists, const std::string& mobile,
                                            const std::string& total) {
    Json b = body(kPairA);
    b["mobile"] = mobile;
    b["totalAmount"] = total;
    b["products"] = productLists;
    sendMall(kMallTotalOrder, "MALL0008.json?", b);
}

}  // namespace app
