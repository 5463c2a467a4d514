#include "sim/platform/PlatformSim.h"

#include <httplib.h>

#include "platform/core/Queue.h"
#include "platform/log/Log.h"
#include "sim/platform/Pictures.h"
#include "sim/platform/PlatformData.h"
#include "sim/platform/SimServer.h"
#include "sim/platform/WebPages.h"

namespace sim {
namespace {
constexpr const char* kLog = "sim.platform";
constexpr const char* kInsertExchange =
    "INSERT INTO exchanges (operation, trans_log_no, phone, resp_code) VALUES (?1, ?2, ?3, ?4)";
}  // namespace

PlatformSim::PlatformSim(SimOptions options)
    : options_(std::move(options)),
      db_(options_.dataFile),
      keys_(SimKeys::loadOrCreate(options_.keyFile)),
      exchanges_(options_.remembered),
      latestVersion_(defaultLatestVersion(options_.distributionAppId)) {
    registerBuiltins();
}

PlatformSim::~PlatformSim() { stop(); }

void PlatformSim::registerBuiltins() {
    registerStartupOperations(*this);
    registerCatalogue(*this);
}

bool PlatformSim::start() {
    if (server_) return true;
    if (!db_.isOpen()) {
        platform::log::error(kLog) << "no records to serve: " << db_.path().string() << " is not open";
        return false;
    }
    faults_.resumeHolding();
    // A stopping server lets its idle connections go at once: nothing idles in its pool then.
    server_ = makeServer(options_.server);
    // The content-reader form takes form bodies of any size up to the cap; the plain form
    // would parse them itself and refuse those past 8 KB.
    server_->Post("/unifiedAction.do", [this](const httplib::Request&, httplib::Response& res,
                                              const httplib::ContentReader& reader) {
        std::string body;
        if (!readBody(reader, options_.server.maxBody, body)) {
            res.status = 413;
            return;
        }
        Handled h = handle(body);
        res.status = h.status;
        if (h.drop) {
            auto length = h.body.size() + 64;
            res.set_content_provider(length, h.contentType, [](size_t, size_t, httplib::DataSink&) { return false; });
            return;
        }
        res.set_content(h.body, h.contentType.c_str());
    });
    serveWebPages(*server_);
    serveServiceHosts();
    servePictures(*server_, db_);
    port_ = options_.port > 0 ? (server_->bind_to_port(options_.host.c_str(), options_.port) ? options_.port : -1)
                              : server_->bind_to_any_port(options_.host.c_str());
    if (port_ <= 0) {
        platform::log::error(kLog) << "cannot bind " << options_.host << ":" << options_.port;
        server_.reset();
        port_ = 0;
        return false;
    }
    listenEnded_ = false;
    thread_ = platform::startThread("sim.platform", [this, server = server_.get()] {
        server->listen_after_bind();
        listenEnded_ = true;
    });
    platform::log::info(kLog) << "payment platform simulator on " << baseUrl();
    return true;
}

void PlatformSim::stop() {
    faults_.stopHolding();
    if (server_) {
        // stop() only ends a listen loop that has begun: wait for it to begin (or to have failed).
        while (!server_->is_running() && !listenEnded_) std::this_thread::yield();
        stopServer(*server_);
    }
    if (thread_.joinable()) thread_.join();
    server_.reset();
    // No exchange comes any more to write the entries kept back: they go in now if the store can
    // be had without waiting for another window's lock.
    if (std::size_t left = writeKeptBack(); left > 0) {
        platform::log::error(kLog) << left << " exchanges left out of the exchange log";
        std::lock_guard lock(mutex_);
        unlogged_.clear();
        logBehind_ = false;
    }
}

std::string PlatformSim::baseUrl() const { return "http://" + options_.host + ":" + std::to_string(port_); }

void PlatformSim::addOperation(const std::string& operation, OperationHandler handler) {
    std::lock_guard lock(mutex_);
    handlers_[operation] = std::move(handler);
}

void PlatformSim::setFaults(SimFaults faults) { faults_.set(std::move(faults)); }

void PlatformSim::clearFaults() { faults_.clear(); }

void PlatformSim::releaseHeld() { faults_.releaseAll(); }

int PlatformSim::heldReplies() const { return faults_.holding(); }

std::vector<SimExchange> PlatformSim::exchanges() const {
    std::lock_guard lock(mutex_);
    return exchanges_.items();
}

std::size_t PlatformSim::exchangeCount() const {
    std::lock_guard lock(mutex_);
    return exchanges_.total();
}

void PlatformSim::setObserver(std::function<void(const SimExchange&)> observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

PlatformSim::Handled PlatformSim::handle(const std::string& body) {
    SimExchange exchange;
    Handled out;
    out.contentType = "text/html;charset=UTF-8";
    std::optional<Reply> reply;
    bool logged = false;  // the exchange log has its entry

    auto field = formField(body, "requestXml");
    if (!field) {
        out.status = 400;
        out.contentType = "text/plain";
        out.body = "missing requestXml";
    } else {
        exchange.signatureValid = verifySignature(*field, options_.signingKey);
        auto decoded = formDecode(*field);
        std::string error = "envelope is not form-encoded";
        if (decoded) {
            exchange.requestXml = *decoded;
            exchange.request = parseEnvelope(*decoded, error);
        }
        if (!exchange.request) {
            reply.emplace("Unknown", "000000");
            reply->setCode(kMalformedEnvelopeCode, "报文格式错误: " + error);
        } else {
            const Envelope& request = *exchange.request;
            exchange.operation = request.operation;
            reply.emplace(request.operation, request.value("transLogNo"));
            OperationHandler handler;
            {
                std::lock_guard lock(mutex_);
                if (auto it = handlers_.find(request.operation); it != handlers_.end()) handler = it->second;
            }
            if (!exchange.signatureValid) {
                reply->setCode(kBadSignatureCode, "签名验证失败");
            } else if (!handler) {
                reply->setCode(kUnknownOperationCode, "不支持的交易: " + request.operation);
            } else {
                // An operation's writes are kept together or not at all; one that failed is
                // answered as a failure, with nothing of what it had put in its reply.
                bool done = false;
                try {
                    done = db_.transaction([&] {
                        handler(request, *reply, *this);
                        // Its entry in the exchange log goes in with its writes: no second wait
                        // for the store's lock.
                        db_.query(kInsertExchange, exchangeRow(request, reply->respCode()));
                    });
                } catch (const std::exception& e) {
                    platform::log::error(kLog) << request.operation << ": " << e.what();
                }
                logged = done;
                if (!done) {
                    reply.emplace(request.operation, request.value("transLogNo"));
                    reply->setCode(kSystemErrorCode, "系统错误");
                }
            }
        }
        out.body = reply->xml();
    }

    if (auto faults = faults_.forRequest(exchange.operation)) {
        if (faults->delay) faults_.hold(*faults->delay);
        out.status = faults->httpStatus;
        out.contentType = faults->contentType;
        if (faults->body) out.body = *faults->body;
        out.drop = faults->dropConnection;
    }

    exchange.replyBody = out.body;
    exchange.httpStatus = out.status;
    // An exchange whose operation did not run to its end is logged without waiting for another
    // window's lock on the store, so that its reply waits neither a second time for a lock that
    // has just made it fail, nor for another request's transaction waiting on that lock; the
    // entries kept back while the store was busy go in now, when they can.
    std::optional<ExchangeRow> row;
    if (exchange.request && !logged) row = exchangeRow(*exchange.request, reply ? reply->respCode() : "");
    logWithoutWaiting(std::move(row));
    std::function<void(const SimExchange&)> observer;
    {
        std::lock_guard lock(mutex_);
        std::size_t bytes = exchange.requestXml.size() + exchange.replyBody.size();
        if (exchange.request) {
            bytes += exchange.request->xml.size();
            for (const auto& [name, value] : exchange.request->children) bytes += name.size() + value.size();
        }
        exchanges_.push(exchange, bytes);
        observer = observer_;
    }
    if (observer) observer(exchange);
    return out;
}

PlatformSim::ExchangeRow PlatformSim::exchangeRow(const Envelope& request, const std::string& respCode) {
    const auto phone = request.attribute("phone");
    return {request.operation, request.value("transLogNo"), phone ? *phone : "", respCode};
}

void PlatformSim::logWithoutWaiting(std::optional<ExchangeRow> row) {
    if (row) {
        std::lock_guard lock(mutex_);
        unlogged_.push_back(std::move(*row));
    }
    writeKeptBack();
}

std::size_t PlatformSim::writeKeptBack() {
    std::vector<ExchangeRow> rows;
    {
        std::lock_guard lock(mutex_);
        if (unlogged_.empty()) return 0;
        rows.swap(unlogged_);
    }
    std::size_t written = 0;
    while (written < rows.size() && db_.queryWithoutWaiting(kInsertExchange, rows[written])) ++written;
    std::lock_guard lock(mutex_);
    // What other exchanges kept back meanwhile goes after what is left of these.
    rows.erase(rows.begin(), rows.begin() + static_cast<long>(written));
    rows.insert(rows.end(), std::make_move_iterator(unlogged_.begin()), std::make_move_iterator(unlogged_.end()));
    if (rows.size() > kUnloggedLimit) {
        platform::log::error(kLog) << rows.size() - kUnloggedLimit << " exchanges left out of the exchange log";
        rows.erase(rows.begin(), rows.end() - static_cast<long>(kUnloggedLimit));
    }
    unlogged_ = std::move(rows);
    // One line when the log falls behind and one when it has caught up, however many exchanges
    // come between while the store stays locked.
    if (!unlogged_.empty() && !logBehind_)
        platform::log::warning(kLog) << "the exchange log falls behind: entries that find the store busy are kept back";
    else if (unlogged_.empty() && logBehind_)
        platform::log::info(kLog) << "the exchange log has caught up";
    logBehind_ = !unlogged_.empty();
    return unlogged_.size();
}

nlohmann::ordered_json PlatformSim::agreementInfo() {
    auto stored = db_.setting("agreementInfo");
    if (!stored) return nullptr;
    auto json = nlohmann::ordered_json::parse(*stored, nullptr, false);
    return json.is_discarded() ? nlohmann::ordered_json(nullptr) : json;
}

void PlatformSim::setAgreementInfo(const std::optional<nlohmann::ordered_json>& info) {
    db_.setSetting("agreementInfo", info ? info->dump() : "null");
}

nlohmann::ordered_json PlatformSim::clientUpdate() {
    auto stored = db_.setting("clientUpdate");
    if (!stored) return nlohmann::ordered_json::object();
    auto json = nlohmann::ordered_json::parse(*stored, nullptr, false);
    return json.is_discarded() ? nlohmann::ordered_json::object() : json;
}

void PlatformSim::setClientUpdate(const nlohmann::ordered_json& update) {
    db_.setSetting("clientUpdate", update.dump());
}

bool PlatformSim::quickPaySmsForBoundCards() { return db_.setting(kQuickPayBoundSmsSetting) == "1"; }

void PlatformSim::setQuickPaySmsForBoundCards(bool ask) { db_.setSetting(kQuickPayBoundSmsSetting, ask ? "1" : "0"); }

}  // namespace sim
