// A test world for the gateway: a fresh sandbox, the virtual clock, fixed device facts, an
// empty session and the platform simulator on a loopback port with a random signing key,
// installed as the application's configuration.
#pragma once

#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/config/AppConfig.h"
#include "app/data/UserBaseData.h"
#include "app/gateway/Request.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/core/TestLoop.h"
#include "platform/device/DeviceInfo.h"
#include "platform/store/Sandbox.h"
#include "sim/platform/PlatformSim.h"

namespace gatewaytest {

// Records every reply it is handed.
class Recorder : public app::ResponseData {
  public:
    void responseWithDict(const nlohmann::ordered_json& dict, app::RequestTypeCode type) override {
        replies->emplace_back(dict, type);
    }
    // Shared so that a test can drop the recorder and still read what it received.
    std::shared_ptr<std::vector<std::pair<nlohmann::ordered_json, int>>> replies =
        std::make_shared<std::vector<std::pair<nlohmann::ordered_json, int>>>();
};

inline std::string randomSigningKey() {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device rd;
    std::string key;
    for (int i = 0; i < 32; ++i) key += alphabet[rd() % 36];
    return key;
}

// A request dictionary sent through Request::requestWithDict (tests drive arbitrary operations).
class TestRequest : public app::Request {
  public:
    static std::shared_ptr<TestRequest> make(std::shared_ptr<app::ResponseData> delegate) {
        return std::shared_ptr<TestRequest>(new TestRequest(std::move(delegate)));
    }
    using app::Request::operation;

  private:
    explicit TestRequest(std::shared_ptr<app::ResponseData> delegate) : app::Request(std::move(delegate)) {}
};

class GatewayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::RunLoop::bindMainThread();
        platform::device::DeviceInfo::Values device;
        device.interfaces.emplace();
        device_.emplace(device);
        app::UserBaseData::setCurrent(std::make_shared<app::UserBaseData>());
        key_ = randomSigningKey();
        sim::SimOptions options;
        options.signingKey = key_;
        sim_ = std::make_unique<sim::PlatformSim>(options);
        ASSERT_TRUE(sim_->start());
        installConfig(sim_->port());
    }

    void TearDown() override {
        sim_->stop();
        // Let completions of stopped exchanges run while the clock and sandbox still stand.
        platform::runMainUntil([] { return platform::HttpClient::inFlight() == 0; });
        app::Request::setSessionEndHandler(nullptr);
        app::AppConfig::install(nullptr);
        app::UserBaseData::setCurrent(nullptr);
    }

    void installConfig(int port, const std::string& scheme = "http") {
        nlohmann::ordered_json json = {
            {"platform", {{"scheme", scheme}, {"host", "127.0.0.1"}, {"port", port}}},
            {"mall", {{"host", "127.0.0.1"}, {"port", port}}},
            {"signingKey", key_},
        };
        std::string error;
        auto config = app::AppConfig::fromJson(json, error);
        ASSERT_TRUE(config) << error;
        app::AppConfig::install(config);
    }

    // Sends `dict` with code 99 and runs the main loop until its reply is in.
    std::pair<nlohmann::ordered_json, int> exchange(const app::RequestDict& dict, int code = 99) {
        auto recorder = std::make_shared<Recorder>();
        TestRequest::make(recorder)->requestWithDict(dict, code);
        EXPECT_TRUE(platform::runMainUntil([&] { return !recorder->replies->empty(); }));
        if (recorder->replies->empty()) return {nullptr, -1};
        return recorder->replies->front();
    }

    platform::ScopedClock clock_{std::make_shared<platform::VirtualClock>()};
    platform::store::ScopedSandbox sandbox_;
    std::optional<platform::device::ScopedDeviceValues> device_;  // 8.0, no network interfaces
    std::string key_;
    std::unique_ptr<sim::PlatformSim> sim_;

    platform::VirtualClock& virtualClock() { return static_cast<platform::VirtualClock&>(platform::Clock::get()); }
};

}  // namespace gatewaytest
