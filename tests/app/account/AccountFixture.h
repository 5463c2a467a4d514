// A test world for the account area: the shell's world (screen layer on the virtual clock,
// the platform simulator on loopback) with the account scenes in the storyboard, dates in
// UTC+8 and Chinese, and helpers that sign the seeded merchant in and open account screens.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/account/AccountScenes.h"
#include "app/account/MyAccountViewController.h"
#include "app/shell/MarovellTabBarController.h"
#include "platform/log/Capture.h"
#include "platform/store/Bundle.h"
#include "platform/text/DateFormat.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TableView.h"
#include "sim/platform/Envelope.h"
#include "tests/app/shell/ShellFixture.h"

namespace accounttest {

using shelltest::kMerchant;
using shelltest::kPassword;
using Json = nlohmann::ordered_json;
namespace ui = platform::ui;

inline std::string L(const char* key) { return platform::store::localizedString(key); }

class AccountTest : public shelltest::ShellTest {
  protected:
    void SetUp() override {
        app::addSceneRegistrar(app::registerAccountScenes);
        ShellTest::SetUp();
    }

    // Signs `mobile` in through the sign-in screen and opens the account tab.
    std::shared_ptr<app::MyAccountViewController> openAccount(const std::string& mobile = kMerchant,
                                                              const std::string& password = kPassword) {
        signIn(mobile, password);
        settle();
        EXPECT_TRUE(driver().tapTitle("我的"));
        settle();
        return driver().top<app::MyAccountViewController>();
    }

    // The account tab's navigation (after openAccount).
    std::shared_ptr<ui::NavigationController> accountNav() {
        auto tab = app::MarovellTabBarController::getMarovellTabBarController();
        return tab ? std::dynamic_pointer_cast<ui::NavigationController>(tab->viewControllers().at(2)) : nullptr;
    }

    // Instantiates a scene of "Main", lets `configure` set its inputs, pushes it on the account
    // tab and waits for its first exchanges.
    template <class T>
    std::shared_ptr<T> push(const std::string& scene, const std::function<void(T&)>& configure = {}) {
        auto vc = std::dynamic_pointer_cast<T>(ui::Storyboard::instantiate("Main", scene));
        if (!vc) return nullptr;
        if (configure) configure(*vc);
        accountNav()->pushViewController(vc, false);
        settle();
        return vc;
    }

    // The requests the simulator saw for `operation` since the last mark().
    std::vector<sim::Envelope> since(const std::string& operation) const { return requestsSince(mark_, operation); }
    void mark() { mark_ = sim_->exchanges().size(); }
    // The operations since the last mark(), in order.
    std::vector<std::string> operations() const {
        std::vector<std::string> out;
        auto all = sim_->exchanges();
        for (std::size_t i = mark_; i < all.size(); ++i) out.push_back(all[i].operation);
        return out;
    }

    // Answers `operation` with a reply the test writes (code, description, data as JSON or a
    // top-level element per entry of `top`).
    void script(const std::string& operation, const std::string& code, const Json& data = nullptr,
                const std::vector<std::pair<std::string, std::string>>& top = {}) {
        sim_->addOperation(operation, [code, data, top](const sim::Envelope&, sim::Reply& reply, sim::PlatformSim&) {
            reply.setCode(code, code == "0000" ? "成功" : "失败了");
            if (!data.is_null()) reply.setData(data);
            for (auto& [k, v] : top) reply.root.set(k, v);
        });
    }

    // From now on `operation` is answered with this reply instead of the simulator's own (until
    // clearFaults()).
    void answer(const std::string& operation, const std::string& code, const Json& data = nullptr,
                const std::vector<std::pair<std::string, std::string>>& top = {}) {
        sim::Reply reply(operation, "000001");
        reply.setCode(code, code == "0000" ? "成功" : "失败了");
        if (!data.is_null()) reply.setData(data);
        for (auto& [k, v] : top) reply.root.set(k, v);
        answerWith(operation, reply);
    }

    platform::text::ScopedDateSettings dates_{"Asia/Shanghai", "zh_CN"};
    platform::log::Capture log_;
    std::size_t mark_ = 0;
};

}  // namespace accounttest
