// The platform simulator on a file it keeps: what the platform was told (a reader bound, a card
// verified, a session opened) is there when it opens the file again, the seed is written into a
// new file only, and a file that is no database is left as it is.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "app/config/AppConfig.h"
#include "app/data/UserBaseData.h"
#include "app/gateway/Request.h"
#include "platform/core/RunLoop.h"
#include "platform/core/TestLoop.h"
#include "platform/store/Sandbox.h"
#include "platform/text/DateFormat.h"
#include "sim/platform/PlatformData.h"
#include "sim/platform/PlatformSim.h"
#include "tests/sim/LoopbackPlatform.h"

namespace {

namespace fs = std::filesystem;
using test::Json;
using Seed = sim::SeedMerchant;

constexpr const char* kSigningKey = test::LoopbackPlatform::kSigningKey;
constexpr const char* kDacoriaReader = "RW00001234";

class KeptRecords : public ::testing::Test {
  protected:
    KeptRecords() { platform::RunLoop::bindMainThread(); }
    ~KeptRecords() override {
        close();
        app::UserBaseData::setCurrent(nullptr);
    }

    // A simulator serving the records of `name` in the sandbox (its keys beside them), with the
    // application's configuration pointed at it.
    void open(const std::string& name) {
        close();
        sim::SimOptions options{kSigningKey};
        options.dataFile = (sandbox_.root() / name).string();
        options.keyFile = (sandbox_.root() / (name + ".pem")).string();
        sim_ = std::make_unique<sim::PlatformSim>(options);
        ASSERT_TRUE(sim_->start());
        auto [pin, password, quickPay] = sim_->keys().publicKeys();
        Json json = {
            {"platform", {{"host", "127.0.0.1"}, {"port", sim_->port()}, {"path", "/unifiedAction.do"}}},
            {"mall", {{"host", "127.0.0.1"}, {"port", sim_->port()}, {"path", "/hdcctp/"}}},  // not asked
            {"signingKey", kSigningKey},
            {"rsaPublicKeys", {pin, password, quickPay}},
        };
        std::string error;
        app::AppConfig::install(app::AppConfig::fromJson(json, error));
        ASSERT_EQ(error, "");
    }
    void close() {
        app::AppConfig::install(nullptr);
        sim_.reset();
    }

    Json exchange(const std::function<void(app::Request&)>& send) {
        std::size_t before = recorder_->replies.size();
        send(*app::Request::initWithDelegate(recorder_));
        if (!platform::runMainUntil([&] { return recorder_->replies.size() > before; })) return nullptr;
        return recorder_->replies.back().first;
    }
    // The result code of a card check or a holder verification.
    std::string resultCode(const std::function<void(app::Request&)>& send) {
        Json reply = exchange(send);
        EXPECT_EQ(reply.value("respCode", ""), "0000") << reply.dump();
        return reply.is_object() && reply.contains("data") ? reply["data"]["result"].value("resultCode", "") : "";
    }
    void signIn() {
        Json reply = exchange([](app::Request& r) { r.userLoginWithAccount(Seed::kMobile, Seed::kPassword); });
        ASSERT_EQ(reply.value("respCode", ""), "0000") << reply.dump();
        session_->setMobileNo(Seed::kMobile);
        session_->setToken(reply.value("token", ""));
    }
    // The serials of the readers bound to the merchant, as the reader list asks for them.
    std::set<std::string> boundReaders() {
        Json reply =
            exchange([](app::Request& r) { r.getBuleToothDeviceNumberWithInteger("1", "", "", Seed::kMobile); });
        std::set<std::string> serials;
        for (const auto& t : reply["data"]["tsf"]) serials.insert(t.value("deviceId", ""));
        return serials;
    }
    std::string count(const std::string& table) {
        auto rows = sim_->db().query("SELECT count(*) FROM " + table);
        return rows && !rows->empty() ? rows->front()[0].value_or("") : "";
    }

    std::shared_ptr<platform::VirtualClock> clock_ = std::make_shared<platform::VirtualClock>();
    platform::ScopedClock scopedClock_{clock_};
    platform::store::ScopedSandbox sandbox_;
    platform::text::ScopedDateSettings dates_{"Asia/Shanghai", "zh_CN"};
    std::shared_ptr<test::Recorder> recorder_ = std::make_shared<test::Recorder>();
    std::shared_ptr<app::UserBaseData> session_ = [] {
        auto session = std::make_shared<app::UserBaseData>();
        app::UserBaseData::setCurrent(session);
        return session;
    }();
    std::unique_ptr<sim::PlatformSim> sim_;
};

TEST_F(KeptRecords, WhatThePlatformWasToldOutlivesItsRestartWhileANewFileStartsFromTheSeed) {
    auto verify = [](app::Request& r) {
        r.carCheckName(Seed::kName, Seed::kTransferCard, Seed::kMobile, Seed::kCertPid);
    };
    auto check = [](app::Request& r) { r.searchAlreadyCarNumStatu(Seed::kTransferCard); };

    open("platform.db");
    signIn();
    Json bound = exchange(
        [](app::Request& r) { r.getBuleToothDeviceNumberWithInteger("2", kDacoriaReader, "RW-PSAM", Seed::kMobile); });
    ASSERT_EQ(bound["data"]["result"].value("resultCode", ""), "0000") << bound.dump();
    EXPECT_EQ(resultCode(verify), "1000");
    // The merchant removes every bank card: the seed's cards must not come back with a restart.
    sim_->db().exec("DELETE FROM bank_cards");
    // A store an older simulator made lacks the tables added since.
    sim_->db().exec("DROP TABLE signatures");

    open("platform.db");
    // The session opened before the restart still holds; the card needs no holder check.
    EXPECT_EQ(resultCode(check), "1002");
    EXPECT_EQ(boundReaders(), (std::set<std::string>{Seed::kBoundReader, kDacoriaReader}));
    EXPECT_EQ(count("bank_cards"), "0");
    EXPECT_EQ(count("merchants"), "2");
    EXPECT_EQ(count("messages"), "3");
    EXPECT_EQ(count("signatures"), "0");
    signIn();
    EXPECT_EQ(resultCode(check), "1002");

    open("another.db");
    signIn();
    EXPECT_EQ(boundReaders(), (std::set<std::string>{Seed::kBoundReader}));
    EXPECT_EQ(resultCode(check), "1003");
    EXPECT_EQ(count("bank_cards"), "3");
}

TEST_F(KeptRecords, AFileThatIsNoDatabaseIsLeftAsItIs) {
    const fs::path file = sandbox_.root() / "platform.db";
    const std::string text(4096, 'x');
    std::ofstream(file) << text;
    sim::SimOptions options{kSigningKey};
    options.dataFile = file.string();
    sim::PlatformSim sim(options);
    EXPECT_FALSE(sim.db().isOpen());
    EXPECT_FALSE(sim.start());
    std::ostringstream kept;
    kept << std::ifstream(file).rdbuf();
    EXPECT_EQ(kept.str(), text);
}

}  // namespace
