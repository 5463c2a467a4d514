// A test world for the mall: the shell's world with the mall simulator beside the platform
// simulator, the mall's and the checkout's scenes in the storyboard, and helpers that sign
// the seeded merchant in, open the mall tab and read what the simulators were sent.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/checkout/CheckoutScenes.h"
#include "app/mall/MallScenes.h"
#include "app/mall/MallViewController.h"
#include "app/shell/MarovellTabBarController.h"
#include "platform/log/Capture.h"
#include "platform/store/Bundle.h"
#include "platform/text/DateFormat.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TableView.h"
#include "sim/platform/Envelope.h"
#include "sim/platform/MallSim.h"
#include "tests/app/shell/ShellFixture.h"

namespace malltest {

using shelltest::kMerchant;
using shelltest::kPassword;
using Json = nlohmann::ordered_json;
namespace ui = platform::ui;

inline std::string L(const char* key) { return platform::store::localizedString(key); }

class MallTest : public shelltest::ShellTest {
  protected:
    using ShellTest::ShellTest;

    void SetUp() override {
        app::addSceneRegistrar(app::registerCheckoutScenes);
        app::addSceneRegistrar(app::registerMallScenes);
        ShellTest::SetUp();
        mall_ = std::make_unique<sim::MallSim>(*sim_);
        ASSERT_TRUE(mall_->start());
        // The mall's address: the mall simulator's port.
        auto config = std::make_shared<app::AppConfig>(*app::AppConfig::current());
        config->mall.port = mall_->port();
        app::AppConfig::install(config);
    }

    void TearDown() override {
        mall_->stop();
        ShellTest::TearDown();
    }

    // Signs the merchant in and opens the mall tab; the categories have arrived.
    std::shared_ptr<app::MallViewController> openMall(const std::string& mobile = kMerchant) {
        signIn(mobile, kPassword);
        settle();
        EXPECT_TRUE(driver().tapTitle("商城"));
        settle();
        return mall();
    }
    std::shared_ptr<app::MallViewController> mall() {
        auto tab = app::MarovellTabBarController::getMarovellTabBarController();
        auto nav = tab ? std::dynamic_pointer_cast<ui::NavigationController>(tab->viewControllers().at(1)) : nullptr;
        return nav ? std::dynamic_pointer_cast<app::MallViewController>(nav->viewControllers().front()) : nullptr;
    }
    std::shared_ptr<ui::NavigationController> mallNav() { return mall()->navigationController(); }

    // The bodies the mall was sent on `path` ("MALL0002.json") since the last mark().
    std::vector<Json> mallSent(const std::string& path) const {
        std::vector<Json> out;
        auto all = mall_->exchanges();
        for (std::size_t i = mallMark_; i < all.size(); ++i)
            if (all[i].path == path && all[i].message.is_object()) out.push_back(all[i].message["REQ_BODY"]);
        return out;
    }
    // The envelopes the platform was sent for `operation` since the last mark().
    std::vector<sim::Envelope> platformSent(const std::string& operation) const {
        return requestsSince(platformMark_, operation);
    }
    void mark() {
        mallMark_ = mall_->exchanges().size();
        platformMark_ = sim_->exchanges().size();
    }
    // From now on the mall answers `path` with `body` as it stands (until clearFaults()).
    void mallAnswers(const std::string& path, const std::string& body) {
        sim::SimFaults f = sim::SimFaults::replacedBody(body);
        f.onlyFor = path;
        f.contentType = "application/json;charset=UTF-8";
        mall_->setFaults(f);
    }
    // A successful mall reply of `body`.
    static std::string mallReply(const Json& body) {
        return Json{{"REP_HEAD", {{"TRAN_CODE", "000000"}, {"TRAN_MSG", "成功"}}}, {"REP_BODY", body}}.dump();
    }
    // The platform answers `operation` with this reply instead of its own (until cleared).
    void platformAnswers(const std::string& operation, const std::string& code, const Json& data = nullptr) {
        sim::Reply reply(operation, "000001");
        reply.setCode(code, code == "0000" ? "成功" : "失败了");
        if (!data.is_null()) reply.setData(data);
        answerWith(operation, reply);
    }

    // Nothing of `secrets` (a card, its PIN block) nor the session token in the captured log.
    void expectCleanLog(std::vector<std::string> secrets = {}) {
        std::string token = app::UserBaseData::current()->token().value_or("");
        ASSERT_FALSE(token.empty());
        secrets.push_back(token);
        for (const auto& line : log_.lines())
            for (const auto& secret : secrets)
                if (!secret.empty()) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
    // Adds a goods item of the merchant `mobile` on the platform; its commodity id.
    std::string addGoods(const std::string& mobile, const std::string& title, const std::string& price) {
        sim_->db().query("INSERT INTO goods (mobile, icon, title, price, amount) VALUES (?1, '', ?2, ?3, '1')",
                         {mobile, title, price});
        auto rows = sim_->db().query("SELECT MAX(commodity_id) FROM goods", {});
        return rows && !rows->empty() ? rows->front()[0].value_or("") : std::string();
    }

    platform::text::ScopedDateSettings dates_{"Asia/Shanghai", "zh_CN"};
    platform::log::Capture log_;
    std::unique_ptr<sim::MallSim> mall_;
    std::size_t mallMark_ = 0, platformMark_ = 0;
};

}  // namespace malltest
