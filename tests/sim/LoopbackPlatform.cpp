/*
 * Sets up and tears down a loopback test world for the application. The constructor starts the
 * payment platform and mall simulators, installs an application configuration aimed at their
 * ports, gives the app a fresh user session and records every session-end description the gateway
 * reports. Requests made through request() report to the shared recorder. exchange() and
 * awaitReplies() drive the main run loop until the recorder's reply count grows. The destructor
 * clears the global handler, session and configuration before it stops the simulators.
 */
#include "tests/sim/LoopbackPlatform.h"

#include "app/config/AppConfig.h"
#include "app/data/UserBaseData.h"
#include "platform/core/RunLoop.h"
#include "platform/core/TestLoop.h"

namespace test {

LoopbackPlatform::LoopbackPlatform() {
    platform::RunLoop::bindMainThread();
    EXPECT_TRUE(sim_.start());
    EXPECT_TRUE(mall_.start());
    pointAppAtSimulators();
    app::UserBaseData::setCurrent(std::make_shared<app::UserBaseData>());
    // The handler captures this, so the destructor removes it before the fixture's members are
    // destroyed.
    app::Request::setSessionEndHandler([this](const std::string& desc) { sessionEnds_.push_back(desc); });
}

LoopbackPlatform::~LoopbackPlatform() {
    app::Request::setSessionEndHandler(nullptr);
    app::UserBaseData::setCurrent(nullptr);
    app::AppConfig::install(nullptr);
    mall_.stop();
    sim_.stop();
}

void LoopbackPlatform::pointAppAtSimulators() {
    auto [pin, password, quickPay] = sim_.keys().publicKeys();
    Json json = {
        {"platform", {{"host", "127.0.0.1"}, {"port", sim_.port()}, {"path", "/unifiedAction.do"}}},
        {"mall", {{"host", "127.0.0.1"}, {"port", mall_.port()}, {"path", "/hdcctp/"}}},
        {"signingKey", kSigningKey},
        {"rsaPublicKeys", {pin, password, quickPay}},
    };
    std::string error;
    app::AppConfig::install(app::AppConfig::fromJson(json, error));
    EXPECT_EQ(error, "");
}

std::shared_ptr<app::Request> LoopbackPlatform::request() { return app::Request::initWithDelegate(recorder_); }

bool LoopbackPlatform::awaitReplies(std::size_t count) {
    return platform::runMainUntil([&] { return recorder_->replies.size() >= count; });
}

Json LoopbackPlatform::exchange(const std::function<void(app::Request&)>& send) {
    // Counting the replies first makes the wait depend on this request's reply, not on a reply
    // that an earlier request already delivered.
    std::size_t before = recorder_->replies.size();
    auto r = request();
    send(*r);
    // A reply that never arrives yields a null Json instead of stopping the test.
    if (!awaitReplies(before + 1)) return nullptr;
    return recorder_->replies.back().first;
}

void LoopbackPlatform::signIn() {
    // ASSERT_EQ returns from signIn on a failed login, leaving the session token and mobile number
    // unset.
    Json reply = exchange([](app::Request& r) { r.userLoginWithAccount("13800138000", "123456"); });
    ASSERT_EQ(reply.value("respCode", ""), "0000") << reply.dump();
    auto session = app::UserBaseData::current();
    session->setMobileNo(reply.value("mobileNo", ""));
    session->setToken(reply.value("token", ""));
}

const sim::SimExchange& LoopbackPlatform::lastExchange() {
    // The copy is kept in a member so the returned reference stays valid until the next call.
    exchanges_ = sim_.exchanges();
    EXPECT_FALSE(exchanges_.empty());
    return exchanges_.back();
}

}  // namespace test
