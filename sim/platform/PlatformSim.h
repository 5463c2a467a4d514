// The payment platform simulator: an HTTP server on 127.0.0.1 that verifies each envelope's
// signature, reads the envelope and answers it with the handler registered for its operation.
// Test peers and `mpos sim` / `mpos demo` run it. Fault knobs make it misbehave on purpose.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/Queue.h"
#include "sim/platform/Envelope.h"
#include "sim/platform/RecentWindow.h"
#include "sim/platform/ServiceHosts.h"
#include "sim/platform/SimDb.h"
#include "sim/platform/SimFaults.h"
#include "sim/platform/SimKeys.h"
#include "sim/platform/SimServer.h"

namespace httplib {
class Server;
}

namespace sim {

class PlatformSim;

// Answers one operation: `reply` starts as "0000" with the request's serial; the handler sets
// code, description, data and list elements. It runs in one transaction of the store.
using OperationHandler = std::function<void(const Envelope& request, Reply& reply, PlatformSim& sim)>;

// Reply codes of the simulator's own refusals.
inline constexpr const char* kBadSignatureCode = "9001";
inline constexpr const char* kMalformedEnvelopeCode = "9002";
inline constexpr const char* kUnknownOperationCode = "9003";
// An operation that failed: nothing of it was kept (a write failed, the store stayed locked).
inline constexpr const char* kSystemErrorCode = "9999";

// One exchange as the simulator saw it.
struct SimExchange {
    std::string operation;
    bool signatureValid = false;
    std::optional<Envelope> request;  // absent when the envelope could not be read
    std::string requestXml;           // the decoded envelope text
    std::string replyBody;
    int httpStatus = 0;
};

struct SimOptions {
    std::string signingKey;  // 32 lower-case letters and digits
    int port = 0;            // 0: any free port
    std::string host = "127.0.0.1";
    // PEM file of the three RSA key pairs, made at the first start; empty: keys shared by the process.
    std::string keyFile = {};
    // The SQLite file the platform keeps its records in, from one start to the next: seeded when
    // new, opened as it was left otherwise. Empty: a temporary file, seeded at each start.
    std::string dataFile = {};
    // What a connection may cost; the mall simulator beside this one takes the same.
    ServerLimits server = {};
    // How many exchanges (and about how many bytes of them) each simulator remembers.
    WindowLimits remembered = {};
    // The application's identifier at the distribution service and the token its document asks for.
    std::string distributionAppId = kDistributionAppId;
    std::string distributionApiToken = kDistributionApiToken;
};

class PlatformSim {
  public:
    explicit PlatformSim(SimOptions options);
    ~PlatformSim();
    PlatformSim(const PlatformSim&) = delete;
    PlatformSim& operator=(const PlatformSim&) = delete;

    // Binds and starts serving; false when the port cannot be bound or the store is not open.
    bool start();
    void stop();
    int port() const { return port_; }
    std::string baseUrl() const;

    // Registers (or replaces) the handler of an operation.
    void addOperation(const std::string& operation, OperationHandler handler);

    void setFaults(SimFaults faults);
    void clearFaults();
    // Ends every reply held by a delay now.
    void releaseHeld();
    // The replies held by a delay now.
    int heldReplies() const;

    // The recent exchanges, oldest first (SimOptions::remembered says how many are kept).
    std::vector<SimExchange> exchanges() const;
    // The number of exchanges since the simulator was made, remembered or not.
    std::size_t exchangeCount() const;
    // Called (on a server thread) after each exchange.
    void setObserver(std::function<void(const SimExchange&)> observer);

    SimDb& db() { return db_; }
    // The private keys of the credential blocks; their public halves go into the client's configuration.
    const SimKeys& keys() const { return *keys_; }
    const SimOptions& options() const { return options_; }

    // Settings the built-in operations answer with (JSON kept in the database).
    nlohmann::ordered_json agreementInfo();  // absent: the reply carries no agreementInfo
    void setAgreementInfo(const std::optional<nlohmann::ordered_json>& info);
    nlohmann::ordered_json clientUpdate();
    void setClientUpdate(const nlohmann::ordered_json& update);
    // The distribution service's latest-version document (ServiceHosts.h); any JSON, sent as it is.
    // Its requests are recorded as exchanges "LatestVersion", with signatureValid telling whether
    // the token matched; faults for that name apply to them.
    nlohmann::ordered_json latestVersion() const;
    void setLatestVersion(const nlohmann::ordered_json& document);
    // Whether a quick-pay application with a bound card also asks for an SMS code (by default
    // only a newly entered card does).
    bool quickPaySmsForBoundCards();
    void setQuickPaySmsForBoundCards(bool ask);

  private:
    struct Handled {
        int status = 200;
        std::string contentType;
        std::string body;
        bool drop = false;
    };
    Handled handle(const std::string& body);
    // An entry of the exchange log: operation, serial, phone, reply code.
    using ExchangeRow = std::vector<std::string>;
    static ExchangeRow exchangeRow(const Envelope& request, const std::string& respCode);
    // Writes the exchange-log entries kept back, then `row`, without waiting for another
    // connection's lock on the store, nor for another request's transaction waiting for it: what
    // cannot go in now is kept back for the next exchange, or for the stop.
    void logWithoutWaiting(std::optional<ExchangeRow> row);
    // Writes the entries kept back, as far as the store can be had without such a wait; returns
    // how many are still kept back.
    std::size_t writeKeptBack();
    void registerBuiltins();
    void serveServiceHosts();

    SimOptions options_;
    SimDb db_;
    std::shared_ptr<SimKeys> keys_;
    std::unique_ptr<httplib::Server> server_;
    platform::Thread thread_;
    std::atomic<bool> listenEnded_{false};
    int port_ = 0;

    mutable std::mutex mutex_;
    std::map<std::string, OperationHandler> handlers_;
    FaultSwitch faults_;
    RecentWindow<SimExchange> exchanges_;
    std::function<void(const SimExchange&)> observer_;
    nlohmann::ordered_json latestVersion_;
    // Exchange-log entries that found the store busy, oldest first; at most kUnloggedLimit.
    static constexpr std::size_t kUnloggedLimit = 1000;
    std::vector<ExchangeRow> unlogged_;
    bool logBehind_ = false;  // a line said the exchange log fell behind, and none yet that it caught up
};

// Registers the operations the application's start-up uses (UserAgreement, ClientUpdate2).
void registerStartupOperations(PlatformSim& sim);
// Registers every other operation of the application (Catalogue.h).
void registerCatalogue(PlatformSim& sim);

}  // namespace sim
