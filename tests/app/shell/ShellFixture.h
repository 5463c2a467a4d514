// A test world for the shell: the screen layer on the virtual clock, a fresh sandbox, a
// device on system 8.0, and the platform simulator with one merchant, installed as the
// configuration; the login navigation is the window's root.
#pragma once

#include <memory>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "app/config/AppConfig.h"
#include "app/data/UserBaseData.h"
#include "app/gateway/Request.h"
#include "app/shell/LoginViewController.h"
#include "app/shell/Shell.h"
#include "platform/core/RunLoop.h"
#include "platform/device/Biometrics.h"
#include "platform/device/Camera.h"
#include "platform/device/DeviceInfo.h"
#include "platform/device/Location.h"
#include "platform/events/LocalNotifications.h"
#include "platform/net/HttpClient.h"
#include "platform/net/Reachability.h"
#include "platform/net/UrlCache.h"
#include "platform/net/UrlOpener.h"
#include "platform/store/Sandbox.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTestScope.h"
#include "sim/platform/Envelope.h"
#include "sim/platform/PlatformData.h"
#include "sim/platform/PlatformSim.h"

namespace shelltest {

inline constexpr const char* kMerchant = sim::SeedMerchant::kMobile;
inline constexpr const char* kPassword = sim::SeedMerchant::kPassword;
inline constexpr const char* kDiagAccount = "8";
inline constexpr const char* kDiagPassword = "diagnostics";
inline constexpr const char* kHotline = "4008001234";

class ShellTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::device::DeviceInfo::Values device;
        device.interfaces.emplace();
        device_.emplace(device);
        app::UserBaseData::setCurrent(std::make_shared<app::UserBaseData>());
        resetDevices();
        static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        std::random_device rd;
        for (int i = 0; i < 32; ++i) key_ += alphabet[rd() % 36];
        sim::SimOptions options;
        options.signingKey = key_;
        sim_ = std::make_unique<sim::PlatformSim>(options);
        ASSERT_TRUE(sim_->start());
        auto [pin, password, quickPay] = sim_->keys().publicKeys();
        nlohmann::ordered_json json = {
            {"platform", {{"host", "127.0.0.1"}, {"port", sim_->port()}}},
            {"mall", {{"host", "127.0.0.1"}, {"port", sim_->port()}}},
            {"signingKey", key_},
            {"rsaPublicKeys", {pin, password, quickPay}},
            {"diagnostic", {{"account", kDiagAccount}, {"password", kDiagPassword}}},
            {"web",
             {{"product", {{"host", "127.0.0.1"}, {"port", sim_->port()}}},
              {"help", {{"host", "127.0.0.1"}, {"port", sim_->port()}}},
              {"userAgreement", sim_->baseUrl() + "/agreement?"},
              {"companySite", sim_->baseUrl() + "/company"},
              {"hotline", kHotline}}},
            {"sharing", {{"serviceAppKey", "94ee61b81a93fbfb76c66bf3"}, {"downloadPage", "http://127.0.0.1/download"}}},
        };
        std::string error;
        auto config = app::AppConfig::fromJson(json, error);
        ASSERT_TRUE(config) << error;
        app::AppConfig::install(config);
        app::installShell();
        ui_.window()->setRootViewController(platform::ui::Storyboard::instantiateInitial("Main"));
    }

    void TearDown() override {
        sim_->stop();
        platform::runMainUntil([] { return platform::HttpClient::inFlight() == 0; });
        app::Request::setSessionEndHandler(nullptr);
        app::AppConfig::install(nullptr);
        app::UserBaseData::setCurrent(nullptr);
        resetDevices();
        platform::ui::Storyboard::reset();
        // Each fixture hands in the areas its world has; another fixture's stay out of it.
        app::resetSceneRegistrars();
    }

    // The simulated network, sensors and notifications back to their start state.
    static void resetDevices() {
        platform::events::LocalNotifications::shared().reset();
        platform::Reachability::sharedManager().reset();
        platform::device::BiometricSensor::reset();
        platform::device::LocationSource::reset();
        platform::UrlOpener::shared().reset();
        platform::device::Camera::reset();
        platform::UrlCache::shared().removeAllCachedResponses();
    }

    std::shared_ptr<app::LoginViewController> login() {
        for (auto& vc : driver().navigationStack()) {
            if (auto l = std::dynamic_pointer_cast<app::LoginViewController>(vc)) return l;
        }
        auto root = ui_.window()->rootViewController();
        auto nav = std::dynamic_pointer_cast<platform::ui::NavigationController>(root);
        return nav ? std::dynamic_pointer_cast<app::LoginViewController>(nav->viewControllers().front()) : nullptr;
    }

    platform::ui::testing::UiDriver& driver() { return ui_.driver(); }

    // Types the account and password and taps the sign-in button.
    void signIn(const std::string& account, const std::string& password) {
        auto& d = driver();
        d.clear("accountTextField");
        d.type("accountTextField", account);
        d.clear("passwordTextField");
        d.type("passwordTextField", password);
        d.tap("LogintoButton");
    }

    // Releases the one reply the platform holds, once it holds it. A release before the held
    // request has begun its hold (its faults read, its thread not yet waiting) releases nothing,
    // and the request then waits its whole delay with the clock standing still.
    ::testing::AssertionResult releaseHeldReply() {
        if (!driver().runUntil([this] { return sim_->heldReplies() == 1; }))
            return ::testing::AssertionFailure() << "the request never reached the platform";
        sim_->releaseHeld();
        return ::testing::AssertionSuccess();
    }

    // Runs until the exchanges with the simulator are done and the screens settled.
    void settle() {
        platform::runMainUntil([] { return platform::HttpClient::inFlight() == 0; });
        platform::RunLoop::main().drain();
    }

    // Messages of `mobile` on the platform (ids ascending with age).
    void addMessage(const std::string& mobile, int id, const std::string& title, const std::string& remind) {
        sim_->db().query("DELETE FROM messages WHERE msg_id = ?1", {std::to_string(id)});
        sim_->db().query(
            "INSERT INTO messages (msg_id, mobile, title, detail, send_time, has_remind)"
            " VALUES (?1, ?2, ?3, '', '2027-01-01 09:00:00', ?4)",
            {std::to_string(id), mobile, title, remind});
    }
    void expireSessions() { sim_->db().query("DELETE FROM sessions", {}); }
    void addMerchant(const std::string& mobile, const std::string& password) {
        sim_->db().query(
            "INSERT INTO merchants (mobile, password, user_name, user_type, authen_flag, balance,"
            " cash_balance) VALUES (?1, ?2, '李四', '01', '0', 0, 0)",
            {mobile, password});
    }

    std::vector<sim::SimExchange> sent(const std::string& operation) const {
        std::vector<sim::SimExchange> out;
        for (auto& e : sim_->exchanges())
            if (e.operation == operation) out.push_back(e);
        return out;
    }
    // The requests the simulator saw for `operation` from its exchange number `from` on.
    std::vector<sim::Envelope> requestsSince(std::size_t from, const std::string& operation) const {
        std::vector<sim::Envelope> out;
        auto all = sim_->exchanges();
        for (std::size_t i = from; i < all.size(); ++i)
            if (all[i].operation == operation && all[i].request) out.push_back(*all[i].request);
        return out;
    }
    // From now on `operation` is answered with `reply` instead of the simulator's own (until
    // sim_->clearFaults()).
    void answerWith(const std::string& operation, const sim::Reply& reply) {
        sim::SimFaults faults = sim::SimFaults::replacedBody(reply.xml());
        faults.onlyFor = operation;
        sim_->setFaults(faults);
    }

    std::string lastToast() {
        auto all = driver().toasts();
        return all.empty() ? std::string() : all.back();
    }
    // Replaces the text of `field` with `text`, typed.
    void fill(const std::string& field, const std::string& text) {
        driver().clear(field);
        if (!text.empty()) driver().type(field, text);
    }
    // The texts of the visible cells of a table, row by row, each row's texts joined by "|".
    static std::vector<std::string> rowTexts(platform::ui::TableView& table, std::size_t section = 0) {
        std::vector<std::string> out;
        for (std::size_t r = 0; r < table.numberOfRows(section); ++r) {
            auto cell = table.cellForRow({section, r});
            std::string text;
            if (cell)
                platform::ui::forEachView(cell, [&](const std::shared_ptr<platform::ui::View>& v) {
                    if (auto t = v->displayText(); !t.empty() && v != cell) text += (text.empty() ? "" : "|") + t;
                });
            out.push_back(text);
        }
        return out;
    }

    platform::ui::testing::UiTestScope ui_;
    platform::store::ScopedSandbox sandbox_;
    std::optional<platform::device::ScopedDeviceValues> device_;
    std::string key_;
    std::unique_ptr<sim::PlatformSim> sim_;
};

}  // namespace shelltest
