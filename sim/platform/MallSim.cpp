/*
 * Simulates the mall's JSON service on its own HTTP server. Each POST to /hdcctp/MALLnnnn.json
 * carries a form field REQ_MESSAGE holding encoded JSON. That JSON is decoded, read within depth
 * and key bounds, matched to an operation table, and checked for its head flag, terminal,
 * organisation and required members. A passing message is answered by answer() inside one database
 * transaction, which serves fixed categories and products, prices carts, and writes new orders to
 * mall_orders and the platform's orders table. Configured faults may then replace the status,
 * content type or body, and each exchange is remembered under the mutex.
 */
#include "sim/platform/MallSim.h"

#include <httplib.h>

#include "platform/core/Queue.h"
#include "platform/log/Log.h"
#include "platform/text/BoundedJson.h"
#include "sim/platform/Envelope.h"
#include "sim/platform/Pictures.h"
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
// Each operation's body must carry one of these terminal and organisation pairs exactly as
// strings.
constexpr Pair kPairA{"99999900", "000000039"};
constexpr Pair kPairB{"99999903", "000000001"};

struct MallOperation {
    const char* path;
    Pair pair;
    std::vector<std::string> members;  // required besides termId, orgId and busType
};

// The route accepts any MALL followed by four digits. A path not listed here is refused as an
// unsupported transaction.
const MallOperation kOperations[] = {
    {"MALL0004.json", kPairA, {}},
    {"MALL0002.json", kPairB, {"cateId"}},
    {"MALL0006.json", kPairA, {"mobile"}},
    {"MALL0001.json", kPairB, {"cateId", "series", "totalSeries"}},
    {"MALL0003.json", kPairA, {"TransDate", "TransTime", "productId", "isTerm", "traceabilityId"}},
    {"MALL0007.json", kPairA, {"TransDate", "TransTime", "isTerm", "products"}},
    {"MALL0008.json", kPairA, {"mobile", "totalAmount", "products"}},
};

// The categories, in the order of the mall home's nine buttons: grain and oil, wine, fitness,
// appliances, food, phones, offers, tea, books.
const Json& categories() {
    // The list is built once on first use, and the static initialisation is thread-safe under
    // C++11.
    static const Json list = Json::array({
        {{"cateId", "C01"}, {"cateName", "粮油"}},
        {{"cateId", "C02"}, {"cateName", "酒水"}},
        {{"cateId", "C03"}, {"cateName", "健身"}},
        {{"cateId", "C04"}, {"cateName", "家电"}},
        {{"cateId", "C05"}, {"cateName", "食品"}},
        {{"cateId", "C06"}, {"cateName", "手机数码"}},
        {{"cateId", "C07"}, {"cateName", "活动"}},
        {{"cateId", "C08"}, {"cateName", "茶饮"}},
        {{"cateId", "C09"}, {"cateName", "图书文具"}},
    });
    return list;
}

// The catalogue: prices in fen (marketPrice the list price, discount the sale price the mall
// charges), the stock count, and the picture's path on the mall's own address.
const Json& products() {
    // Each product's traceability code is "T" followed by the id minus its first character, so
    // P1001 gives T1001. Its image path is kMallPicturePath + id + ".png".
    static const Json list = [] {
        struct Row {
            const char *id, *cateId, *name, *marketPrice, *discount, *stock;
        };
        const Row rows[] = {
            {"P1001", "C01", "有机大米", "5900", "4900", "120"},  {"P1002", "C01", "花生油", "8900", "7900", "80"},
            {"P3001", "C02", "红葡萄酒", "19900", "15900", "30"}, {"P4001", "C03", "瑜伽垫", "9900", "6900", "45"},
            {"P5001", "C04", "电饭煲", "39900", "29900", "12"},   {"P6001", "C05", "坚果礼盒", "12800", "9800", "60"},
            {"P7001", "C06", "蓝牙耳机", "29900", "19900", "25"}, {"P8001", "C07", "中秋礼盒", "26800", "16800", "50"},
            {"P2001", "C08", "绿茶", "3900", "2900", "200"},      {"P9001", "C09", "笔记本", "1500", "990", "300"},
        };
        Json out = Json::array();
        for (const Row& r : rows) {
            std::string id = r.id;
            out.push_back({{"productId", id},
                           {"cateId", r.cateId},
                           {"image", kMallPicturePath + id + ".png"},
                           {"name", r.name},
                           {"marketPrice", r.marketPrice},
                           {"discount", r.discount},
                           {"traceability", "T" + id.substr(1)},
                           {"stock", r.stock}});
        }
        return out;
    }();
    return list;
}

const Json* product(const std::string& id) {
    for (const auto& p : products())
        if (p["productId"] == id) return &p;
    return nullptr;
}

// The count of a product line ("count" or "num", a number or its text); 1 when it has none.
long long lineCount(const Json& line) {
    // When both keys are present, "num" is read last and wins, so {"count":2,"num":"3"} gives 3. A
    // value of another type leaves the earlier result. Non-numeric text gives 0 through atoll,
    // which total then refuses.
    long long count = 1;
    for (const char* key : {"count", "num"}) {
        auto it = line.find(key);
        if (it == line.end()) continue;
        if (it->is_number_integer())
            count = it->get<long long>();
        else if (it->is_string())
            count = std::atoll(it->get<std::string>().c_str());
    }
    return count;
}

// Sum of price x count of the product lines; nothing when a line names no known product.
std::optional<long long> total(const Json& lines) {
    if (!lines.is_array()) return std::nullopt;
    long long sum = 0;
    for (const auto& line : lines) {
        if (!line.is_object() || !line.contains("productId") || !line["productId"].is_string()) return std::nullopt;
        const Json* p = product(line["productId"].get<std::string>());
        if (!p) return std::nullopt;
        long long count = lineCount(line);
        // A single line with a count of zero, a negative count or a count over 999 refuses the
        // whole cart.
        if (count <= 0 || count > 999) return std::nullopt;
        // The sale price is what gets charged. For example, two P1001 at 4900 and one P2001 at
        // 2900 come to 12700 fen.
        sum += std::stoll((*p)["discount"].get<std::string>()) * count;
    }
    return sum;
}

// A message of a client, read in linear time: nested at most 32 deep, at most 1,024 keys in
// an object (a deeper one would overflow the stack when an exchange is copied). Null when
// it is not JSON or passes a bound.
Json readMessage(std::string_view text) {
    auto message = platform::text::readBoundedJson(text, {32, 1024});
    // A null result fails check's object test, so the client is told REQ_HEAD or REQ_BODY is
    // missing.
    return message ? std::move(*message) : Json(nullptr);
}

Json head(const char* code, const std::string& message) { return {{"TRAN_CODE", code}, {"TRAN_MSG", message}}; }

// The operation's checks; an error text when the message does not fit it.
std::string check(const MallOperation& op, const Json& message) {
    if (!message.is_object() || !message.contains("REQ_HEAD") || !message.contains("REQ_BODY"))
        return "报文缺少 REQ_HEAD 或 REQ_BODY";
    const Json& h = message["REQ_HEAD"];
    // The flag must be the string "1". A missing key reads as null, and a number 1 does not match
    // either.
    if (!h.is_object() || h.value("TRAN_SCUESSS", Json()) != "1") return "REQ_HEAD 错误";
    const Json& b = message["REQ_BODY"];
    // A number compared with these strings never matches, so ids sent as numbers are refused.
    if (!b.is_object() || b.value("termId", Json()) != op.pair.termId || b.value("orgId", Json()) != op.pair.orgId ||
        b.value("busType", Json()) != "100061")
        return "终端或机构号错误";
    // Only presence is checked here, not type. answer() reads a non-string member as empty text.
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
    // A second start while the server exists returns true without doing anything.
    if (server_) return true;
    faults_.resumeHolding();
    server_ = makeServer(platform_.options().server);
    server_->Post(R"(/hdcctp/(MALL\d{4}\.json))", [this](const httplib::Request& req, httplib::Response& res,
                                                         const httplib::ContentReader& reader) {
        std::string requestBody;
        // An oversized body gets 413 and is not recorded as an exchange.
        if (!readBody(reader, platform_.options().server.maxBody, requestBody)) {
            res.status = 413;
            return;
        }
        std::string path = req.matches[1];
        MallExchange exchange{path, nullptr, {}};
        Json reply;
        auto field = formField(requestBody, "REQ_MESSAGE");
        // A missing field, a bad escape or text that is not JSON leaves the message null, and
        // check then refuses it.
        auto text = field ? formDecode(*field) : std::nullopt;
        if (text) exchange.message = readMessage(*text);
        const MallOperation* op = nullptr;
        // There is no break, but paths are unique, so at most one entry matches.
        for (const auto& o : kOperations)
            if (path == o.path) op = &o;
        std::string error = !op ? "不支持的交易" : check(*op, exchange.message);
        if (!error.empty()) {
            reply = {{"REP_HEAD", head(kMallBadRequestCode, error)}, {"REP_BODY", Json::object()}};
        } else {
            // The order's rows are kept together or not at all, as the platform's operations are.
            bool done = false;
            try {
                // A refusal returned by answer(), such as an unknown product, still counts as
                // done. Only a failed or throwing transaction becomes the system-error reply.
                // Orders are written only after MALL0008's checks pass.
                done = platform_.db().transaction([&] { reply = answer(path, exchange.message["REQ_BODY"]); });
            } catch (const std::exception& e) {
                platform::log::error(kLog) << path << ": " << e.what();
            }
            if (!done) reply = {{"REP_HEAD", head(kMallBadRequestCode, "系统错误")}, {"REP_BODY", Json::object()}};
        }
        res.status = 200;
        std::string contentType = "application/json;charset=UTF-8";
        std::string body = reply.dump();
        // Faults apply after the reply is computed and the transaction has committed. A MALL0008
        // under a fault therefore still records its order while the client gets the substituted
        // response.
        if (auto faults = faults_.forRequest(path)) {
            if (faults->delay) faults_.hold(*faults->delay);
            res.status = faults->httpStatus;
            contentType = faults->contentType;
            if (faults->body) body = *faults->body;
        }
        // The remembered reply is the body actually sent, including any fault body.
        exchange.replyBody = body;
        {
            std::lock_guard lock(mutex_);
            // The parsed message takes a few times its text.
            exchanges_.push(exchange, 4 * requestBody.size() + exchange.replyBody.size());
        }
        res.set_content(body, contentType.c_str());
    });
    servePictures(*server_, platform_.db());
    // A positive requested port is bound exactly, or start fails. Otherwise any free port is
    // taken. On failure the server is dropped and port_ returns to 0.
    port_ = requestedPort_ > 0 ? (server_->bind_to_port(host_.c_str(), requestedPort_) ? requestedPort_ : -1)
                               : server_->bind_to_any_port(host_.c_str());
    if (port_ <= 0) {
        server_.reset();
        port_ = 0;
        return false;
    }
    // The thread holds a raw pointer to the server, so server_ must outlive it.
    thread_ = platform::startThread("sim.mall", [server = server_.get()] { server->listen_after_bind(); });
    // A stop before the listen loop runs would be missed by it; wait until it runs.
    while (!server_->is_running()) std::this_thread::yield();
    platform::log::info(kLog) << "mall simulator on http://" << host_ << ":" << port_ << "/hdcctp/";
    return true;
}

// Holding stops first, then the server, then the thread is joined. The server is freed only after
// the join, because the listen thread still uses it.
void MallSim::stop() {
    faults_.stopHolding();
    if (server_) stopServer(*server_);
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

// base uses the bound port_, so product and advert picture addresses point at this simulator.
Json MallSim::answer(const std::string& path, const Json& body) {
    Json out = Json::object();
    // A member that is not a string reads as empty, and an empty cateId in MALL0002 lists the
    // products of every category.
    auto text = [&](const char* key) { return body[key].is_string() ? body[key].get<std::string>() : std::string(); };
    std::string base = "http://" + host_ + ":" + std::to_string(port_);
    auto picture = [&](const Json& path) { return pictureAddress(base, path.get<std::string>()); };
    if (path == "MALL0004.json") {
        out["mallAdvs"] = Json::array(
            {{{"image", pictureAddress(base, std::string(kMallPicturePath) + "ad1.png")}, {"url", base + "/"}}});
    } else if (path == "MALL0001.json") {
        out["MainCateInfs"] = categories();
    } else if (path == "MALL0002.json") {
        Json list = Json::array();
        for (const auto& p : products())
            if (text("cateId").empty() || p["cateId"] == text("cateId")) {
                Json entry = p;
                entry.erase("stock");
                // The goods list prices each item at what the mall charges for it (the detail's
                // sale price), so the carts show the amounts that are ordered.
                entry["marketPrice"] = p["discount"];
                entry["image"] = picture(p["image"]);
                list.push_back(std::move(entry));
            }
        out["mallProducts"] = list;
    } else if (path == "MALL0003.json") {
        const Json* p = product(text("productId"));
        if (!p) return {{"REP_HEAD", head(kMallBadRequestCode, "商品不存在")}, {"REP_BODY", out}};
        // MODEL: original is the sale price and discount the stock count, both whole numbers.
        out = {
            {"productId", (*p)["productId"]},
            {"productName", (*p)["name"]},
            {"images", Json::array({{{"smallImage", picture((*p)["image"])}, {"bigImage", picture((*p)["image"])}}})},
            {"MODEL", Json::array({{{"original", (*p)["discount"]},
                                    {"marketPrice", (*p)["marketPrice"]},
                                    {"discount", (*p)["stock"]},
                                    {"productAttributeId", "A1"},
                                    {"attribute2", "标准装"}}})},
            {"express", Json::array({{{"expressId", "E1"}, {"expressName", "包邮"}, {"amount", "0"}}})}};
    } else if (path == "MALL0007.json" || path == "MALL0008.json") {
        auto sum = total(body["products"]);
        if (!sum) return {{"REP_HEAD", head(kMallBadRequestCode, "商品信息错误")}, {"REP_BODY", out}};
        out["totalAmount"] = std::to_string(*sum);
        if (path == "MALL0008.json") {
            // The client's totalAmount must be the exact decimal text of the computed fen sum.
            // "12700" matches, while "127.00" or a number does not.
            if (text("totalAmount") != std::to_string(*sum))
                return {{"REP_HEAD", head(kMallBadRequestCode, "订单金额不符")}, {"REP_BODY", Json::object()}};
            std::size_t serial;
            {
                // Handlers may run on several server threads, so the counter is bumped under the
                // mutex. Two orders placed in the same second still get distinct ids.
                std::lock_guard lock(mutex_);
                serial = ++orders_;
            }
            std::string orderId = "M" + data::today() + data::timeOfDay() + std::to_string(serial);
            // Both inserts run inside the request's transaction, so the order lands in both tables
            // or in neither.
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
        // Stored product lines are read back through the same bounded reader. Lines naming an
        // unknown product are left out of the items.
        auto rows = platform_.db().query("SELECT total, products FROM mall_orders WHERE mobile = ?1", {text("mobile")});
        Json orders = Json::array();
        for (const auto& r : rows.value_or(std::vector<SimDb::Row>{})) {
            Json items = Json::array();
            for (const auto& line : readMessage(r[1].value_or("[]"))) {
                const Json* p = line.is_object() && line.contains("productId") && line["productId"].is_string()
                                    ? product(line["productId"].get<std::string>())
                                    : nullptr;
                if (p)
                    items.push_back({{"productImage", picture((*p)["image"])},
                                     {"productName", (*p)["name"]},
                                     {"price", data::yuan(std::stoll((*p)["discount"].get<std::string>()))},
                                     {"num", lineCount(line)}});
            }
            // The order list shows price and amount as they arrive: yuan.
            orders.push_back({{"mallOrders", Json::array({{{"amount", data::yuan(std::stoll(r[0].value_or("0")))},
                                                           {"mallOrderItem", items}}})}});
        }
        out["termPrdOrders"] = orders;
    }
    // Every branch that does not return a refusal answers with code 000000 and the body built
    // above.
    return {{"REP_HEAD", head("000000", "成功")}, {"REP_BODY", out}};
}

}  // namespace sim
