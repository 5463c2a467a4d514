#include "sim/platform/MallSim.h"

#include <httplib.h>

#include "platform/core/Queue.h"
#include "platform/log/Log.h"
#include "sim/platform/Envelope.h"
#include "sim/platform/PlatformData.h"
#include "sim/platform/SimServer.h"

namespace sim {
namespace {

using Json = nlohmann::ordered_json;
constexpr const char* kLog = "sim.mall";

struct Pair {
    const char* termId;
    const char* orgId;
};
constexpr Pair kPairA{"99999900", "000000039"};
constexpr Pair kPairB{"99999903", "000000001"};

struct MallOperation {
    const char* path;
    Pair pair;
    std::vector<std::string> members;  // required besides termId, orgId and busType
};

const MallOperation kOperations[] = {
    {"MALL0004.json", kPairA, {}},
    {"MALL0002.json", kPairB, {"cateId"}},
    {"MALL0006.json", kPairA, {"mobile"}},
    {"MALL0001.json", kPairB, {"cateId", "series", "totalSeries"}},
    {"MALL0003.json", kPairA, {"TransDate", "TransTime", "productId", "isTerm", "traceabilityId"}},
    {"MALL0007.json", kPairA, {"TransDate", "TransTime", "isTerm", "products"}},
    {"MALL0008.json", kPairA, {"mobile", "totalAmount", "products"}},
};

const Json& products() {
    static const Json list = Json::array({
        {{"productId", "P1001"},
         {"cateId", "C01"},
         {"image", "http://127.0.0.1/mall/p1001.png"},
         {"name", "有机大米"},
         {"marketPrice", "5900"},
         {"discount", "4900"},
         {"traceability", "T1001"}},
        {{"productId", "P1002"},
         {"cateId", "C01"},
         {"image", "http://127.0.0.1/mall/p1002.png"},
         {"name", "花生油"},
         {"marketPrice", "8900"},
         {"discount", "7900"},
         {"traceability", "T1002"}},
        {{"productId", "P2001"},
         {"cateId", "C02"},
         {"image", "http://127.0.0.1/mall/p2001.png"},
         {"name", "绿茶"},
         {"marketPrice", "3900"},
         {"discount", "2900"},
         {"traceability", "T2001"}},
    });
    return list;
}

const Json* product(const std::string& id) {
    for (const auto& p : products())
        if (p["productId"] == id) return &p;
    return nullptr;
}

// Sum of price x count of the product lines; nothing when a line names no known product.
std::optional<long long> total(const Json& lines) {
    if (!lines.is_array()) return std::nullopt;
    long long sum = 0;
    for (const auto& line : lines) {
        if (!line.is_object() || !line.contains("productId") || !line["productId"].is_string()) return std::nullopt;
        const Json* p = product(line["productId"].get<std::string>());
        if (!p) return std::nullopt;
        long long count = 1;
        for (const char* key : {"count", "num"}) {
            auto it = line.find(key);
            if (it == line.end()) continue;
            if (it->is_number_integer())
                count = it->get<long long>();
            else if (it->is_string())
                count = std::atoll(it->get<std::string>().c_str());
        }
        if (count <= 0 || count > 999) return std::nullopt;
        sum += std::stoll((*p)["discount"].get<std::string>()) * count;
    }
    return sum;
}

Json head(const char* code, const std::string& message) { return {{"TRAN_CODE", code}, {"TRAN_MSG", message}}; }

// The operation's checks; an error text when the message does not fit it.
std::string check(const MallOperation& op, const Json& message) {
    if (!message.is_object() || !message.contains("REQ_HEAD") || !message.contains("REQ_BODY"))
        return "报文缺少 REQ_HEAD 或 REQ_BODY";
    const Json& h = message["REQ_HEAD"];
    if (!h.is_object() || h.value("TRAN_SCUESSS", Json()) != "1") return "REQ_HEAD 错误";
    const Json& b = message["REQ_BODY"];
    if (!b.is_object() || b.value("termId", Json()) != op.pair.termId || b.value("orgId", Json()) != op.pair.orgId ||
        b.value("busType", Json()) != "100061")
        return "终端或机构号错误";
    for (const auto& member : op.members)
        if (!b.contains(member)) return "缺少字段: " + member;
    return {};
}

}  // namespace

MallSim::MallSim(PlatformSim& platform, std::string host, int port)
    : platform_(platform), host_(std::move(host)), requestedPort_(port), exchanges_(platform.options().remembered) {
    platform_.db().exec(
        "CREATE TABLE IF NOT EXISTS mall_orders (order_id TEXT PRIMARY KEY, mobile TEXT,"
        " total INTEGER, products TEXT)");
}

MallSim::~MallSim() { stop(); }

bool MallSim::start() {
    if (server_) return true;
    faults_.resumeHolding();
    server_ = makeServer(platform_.options().server);
    server_->Post(R"(/hdcctp/(MALL\d{4}\.json))", [this](const httplib::Request& req, httplib::Response& res,
                                                         const httplib::ContentReader& reader) {
        std::string requestBody;
        if (!readBody(reader, platform_.options().server.maxBody, requestBody)) {
            res.status = 413;
            return;
        }
        std::string path = req.matches[1];
        MallExchange exchange{path, nullptr, {}};
        Json reply;
        auto field = formField(requestBody, "REQ_MESSAGE");
        auto text = field ? formDecode(*field) : std::nullopt;
        if (text) exchange.message = Json::parse(*text, nullptr, false);
        if (exchange.message.is_discarded()) exchange.message = nullptr;
        const MallOperation* op = nullptr;
        for (const auto& o : kOperations)
            if (path == o.path) op = &o;
        std::string error = !op ? "不支持的交易" : check(*op, exchange.message);
        if (!error.empty()) {
            reply = {{"REP_HEAD", head(kMallBadRequestCode, error)}, {"REP_BODY", Json::object()}};
        } else {
            try {
                reply = answer(path, exchange.message["REQ_BODY"]);
            } catch (const std::exception& e) {
                reply = {{"REP_HEAD", head(kMallBadRequestCode, "系统错误")}, {"REP_BODY", Json::object()}};
                platform::log::error(kLog) << path << ": " << e.what();
            }
        }
        res.status = 200;
        std::string contentType = "application/json;charset=UTF-8";
        std::string body = reply.dump();
        if (auto faults = faults_.forRequest(path)) {
            if (faults->delay) faults_.hold(*faults->delay);
            res.status = faults->httpStatus;
            contentType = faults->contentType;
            if (faults->body) body = *faults->body;
        }
        exchange.replyBody = body;
        {
            std::lock_guard lock(mutex_);
            // The parsed message takes a few times its text.
            exchanges_.push(exchange, 4 * requestBody.size() + exchange.replyBody.size());
        }
        res.set_content(body, contentType.c_str());
    });
    port_ = requestedPort_ > 0 ? (server_->bind_to_port(host_.c_str(), requestedPort_) ? requestedPort_ : -1)
                               : server_->bind_to_any_port(host_.c_str());
    if (port_ <= 0) {
        server_.reset();
        port_ = 0;
        return false;
    }
    thread_ = platform::startThread("sim.mall", [server = server_.get()] { server->listen_after_bind(); });
    // A stop before the listen loop runs would be missed by it; wait until it runs.
    while (!server_->is_running()) std::this_thread::yield();
    platform::log::info(kLog) << "mall simulator on http://" << host_ << ":" << port_ << "/hdcctp/";
    return true;
}

void MallSim::stop() {
    faults_.stopHolding();
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
}

void MallSim::setFaults(SimFaults faults) { faults_.set(std::move(faults)); }

void MallSim::clearFaults() { faults_.clear(); }

void MallSim::releaseHeld() { faults_.releaseAll(); }

std::vector<MallExchange> MallSim::exchanges() const {
    std::lock_guard lock(mutex_);
    return exchanges_.items();
}

std::size_t MallSim::exchangeCount() const {
    std::lock_guard lock(mutex_);
    return exchanges_.total();
}

Json MallSim::answer(const std::string& path, const Json& body) {
    Json out = Json::object();
    auto text = [&](const char* key) { return body[key].is_string() ? body[key].get<std::string>() : std::string(); };
    if (path == "MALL0004.json") {
        out["mallAdvs"] = Json::array({{{"image", "http://127.0.0.1/mall/ad1.png"}, {"url", "http://127.0.0.1/"}}});
    } else if (path == "MALL0001.json") {
        out["MainCateInfs"] =
            Json::array({{{"cateId", "C01"}, {"cateName", "粮油"}}, {{"cateId", "C02"}, {"cateName", "茶饮"}}});
    } else if (path == "MALL0002.json") {
        Json list = Json::array();
        for (const auto& p : products())
            if (text("cateId").empty() || p["cateId"] == text("cateId")) list.push_back(p);
        out["mallProducts"] = list;
    } else if (path == "MALL0003.json") {
        const Json* p = product(text("productId"));
        if (!p) return {{"REP_HEAD", head(kMallBadRequestCode, "商品不存在")}, {"REP_BODY", out}};
        out = {{"productId", (*p)["productId"]},
               {"productName", (*p)["name"]},
               {"images", Json::array({{{"smallImage", (*p)["image"]}, {"bigImage", (*p)["image"]}}})},
               {"MODEL", Json::array({{{"original", "默认"},
                                       {"marketPrice", (*p)["marketPrice"]},
                                       {"discount", (*p)["discount"]},
                                       {"productAttributeId", "A1"},
                                       {"attribute2", "标准装"}}})},
               {"express", Json::array({{{"expressId", "E1"}, {"expressName", "包邮"}, {"amount", "0"}}})}};
    } else if (path == "MALL0007.json" || path == "MALL0008.json") {
        auto sum = total(body["products"]);
        if (!sum) return {{"REP_HEAD", head(kMallBadRequestCode, "商品信息错误")}, {"REP_BODY", out}};
        out["totalAmount"] = std::to_string(*sum);
        if (path == "MALL0008.json") {
            if (text("totalAmount") != std::to_string(*sum))
                return {{"REP_HEAD", head(kMallBadRequestCode, "订单金额不符")}, {"REP_BODY", Json::object()}};
            std::size_t serial;
            {
                std::lock_guard lock(mutex_);
                serial = ++orders_;
            }
            std::string orderId = "M" + data::today() + data::timeOfDay() + std::to_string(serial);
            platform_.db().query("INSERT INTO mall_orders VALUES (?1, ?2, ?3, ?4)",
                                 {orderId, text("mobile"), std::to_string(*sum), body["products"].dump()});
            platform_.db().query(
                "INSERT INTO orders VALUES (?1, ?2, 'MALL', 'MALL', ?3, '商城订单', '', '', '',"
                " 'unpaid', '')",
                {orderId, text("mobile"), std::to_string(*sum)});
            out["orderid"] = orderId;
            out["mercId"] = "MALL";
        }
    } else if (path == "MALL0006.json") {
        auto rows = platform_.db().query("SELECT total, products FROM mall_orders WHERE mobile = ?1", {text("mobile")});
        Json orders = Json::array();
        for (const auto& r : rows.value_or(std::vector<SimDb::Row>{})) {
            Json items = Json::array();
            for (const auto& line : Json::parse(r[1].value_or("[]"), nullptr, false)) {
                const Json* p = line.is_object() && line.contains("productId") && line["productId"].is_string()
                                    ? product(line["productId"].get<std::string>())
                                    : nullptr;
                if (p)
                    items.push_back({{"productImage", (*p)["image"]},
                                     {"productName", (*p)["name"]},
                                     {"price", (*p)["discount"]},
                                     {"num", line.value("count", Json(1))}});
            }
            orders.push_back(
                {{"mallOrders", Json::array({{{"amount", r[0].value_or("0")}, {"mallOrderItem", items}}})}});
        }
        out["termPrdOrders"] = orders;
    }
    return {{"REP_HEAD", head("000000", "成功")}, {"REP_BODY", out}};
}

}  // namespace sim
