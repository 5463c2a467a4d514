// A test fixture that runs the payment platform and mall simulators on loopback and
// points the application's configuration, session and stored values at them, with the
// platform clock virtual and the dates in UTC+8.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/gateway/Request.h"
#include "app/gateway/ResponseData.h"
#include "platform/core/Clock.h"
#include "platform/store/Sandbox.h"
#include "platform/text/DateFormat.h"
#include "sim/platform/MallSim.h"
#include "sim/platform/PlatformSim.h"

namespace test {

using Json = nlohmann::ordered_json;

// Keeps every reply with its request-type code.
class Recorder : public app::ResponseData {
  public:
    void responseWithDict(const Json& dict, app::RequestTypeCode code) override { replies.emplace_back(dict, code); }
    std::vector<std::pair<Json, app::RequestTypeCode>> replies;
};

class LoopbackPlatform : public ::testing::Test {
  public:
    static constexpr const char* kSigningKey = "k3y0f7hesimu1a7edp1a7f0rm0000001";
    static constexpr const char* kStamp = "20270101080000";  // the virtual clock's start, UTC+8

  protected:
    LoopbackPlatform();
    ~LoopbackPlatform() override;

    // A Request whose replies go to `recorder`.
    std::shared_ptr<app::Request> request();
    // Runs the main loop until `count` replies have arrived (false when they do not come).
    bool awaitReplies(std::size_t count);
    // Calls `send` on a fresh request and returns the one reply it gets (null when none).
    Json exchange(const std::function<void(app::Request&)>& send);
    // Signs the seeded merchant in through the gateway and fills the session.
    void signIn();
    // The request envelope the simulator saw last.
    const sim::SimExchange& lastExchange();
    // Points the application's configuration at the simulators' ports (again after a restart).
    void pointAppAtSimulators();

    std::shared_ptr<platform::VirtualClock> clock_ = std::make_shared<platform::VirtualClock>();
    platform::ScopedClock scopedClock_{clock_};
    platform::store::ScopedSandbox sandbox_;  // fresh stored values
    platform::text::ScopedDateSettings dates_{"Asia/Shanghai", "zh_CN"};
    sim::PlatformSim sim_{{kSigningKey}};
    sim::MallSim mall_{sim_};
    std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
    std::vector<std::string> sessionEnds_;

  private:
    std::vector<sim::SimExchange> exchanges_;
};

}  // namespace test
