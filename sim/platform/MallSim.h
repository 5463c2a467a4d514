// The mall's JSON service on a loopback port of its own: POST "/hdcctp/MALL000N.json" with
// the form field "REQ_MESSAGE" (a JSON object of "REQ_HEAD" and "REQ_BODY"); answers with
// "REP_HEAD" ("TRAN_CODE" "000000" on success) and "REP_BODY". Orders it takes go into the
// payment platform's order table, so the application pays them like any other order.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Queue.h"
#include "sim/platform/PlatformSim.h"
#include "sim/platform/RecentWindow.h"

namespace httplib {
class Server;
}

namespace sim {

// Reply code of a request the mall cannot read or could not carry out.
inline constexpr const char* kMallBadRequestCode = "999999";

// One exchange as the mall saw it.
struct MallExchange {
    std::string path;                // "MALL0002.json"
    nlohmann::ordered_json message;  // the parsed REQ_MESSAGE (null when unreadable)
    std::string replyBody;
};

class MallSim {
  public:
    // `port` 0: any free port.
    explicit MallSim(PlatformSim& platform, std::string host = "127.0.0.1", int port = 0);
    ~MallSim();
    MallSim(const MallSim&) = delete;
    MallSim& operator=(const MallSim&) = delete;

    bool start();
    void stop();
    int port() const { return port_; }

    // Faults apply to the paths named by `onlyFor` ("MALL0002.json"), or to all when empty.
    void setFaults(SimFaults faults);
    void clearFaults();
    void releaseHeld();
    // The recent exchanges, oldest first (the platform simulator's options say how many are kept).
    std::vector<MallExchange> exchanges() const;
    // The number of exchanges since the simulator was made, remembered or not.
    std::size_t exchangeCount() const;

  private:
    nlohmann::ordered_json answer(const std::string& operation, const nlohmann::ordered_json& body);

    PlatformSim& platform_;
    std::string host_;
    int requestedPort_ = 0;
    std::unique_ptr<httplib::Server> server_;
    platform::Thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    FaultSwitch faults_;
    RecentWindow<MallExchange> exchanges_;
    std::size_t orders_ = 0;
};

}  // namespace sim
