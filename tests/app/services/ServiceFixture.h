// A test world for the service orders: the shell's world (simulated platform on loopback,
// virtual clock, sandbox) with the account, checkout and service scenes, the seeded merchant
// signed in, and helpers that open a service screen on the service tab, script the platform's
// replies and read what it received.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/account/AccountScenes.h"
#include "app/checkout/CheckoutScenes.h"
#include "app/checkout/OrderViewController.h"
#include "app/services/ServiceOrderScenes.h"
#include "app/shell/MarovellTabBarController.h"
#include "platform/log/Capture.h"
#include "platform/store/Bundle.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "sim/platform/Envelope.h"
#include "tests/app/shell/ShellFixture.h"

namespace servicetest {

using shelltest::kMerchant;
using Json = nlohmann::ordered_json;
namespace ui = platform::ui;

inline std::string L(const char* key) { return platform::store::localizedString(key); }

class ServiceTest : public shelltest::ShellTest {
  protected:
    void SetUp() override {
        app::addSceneRegistrar(app::registerAccountScenes);
        app::addSceneRegistrar(app::registerCheckoutScenes);
        app::addSceneRegistrar(app::registerServiceOrderScenes);
        ShellTest::SetUp();
        signIn(kMerchant, shelltest::kPassword);
        settle();
        ASSERT_TRUE(nav());
    }

    // The service tab's navigation.
    std::shared_ptr<ui::NavigationController> nav() {
        auto tab = app::MarovellTabBarController::getMarovellTabBarController();
        return tab ? std::dynamic_pointer_cast<ui::NavigationController>(tab->viewControllers().at(0)) : nullptr;
    }

    // Instantiates `scene` of `storyboard`, lets `configure` set its inputs, pushes it on the
    // service tab and lets it settle.
    template <class T>
    std::shared_ptr<T> open(const std::string& storyboard, const std::string& scene,
                            const std::function<void(T&)>& configure = {}) {
        auto vc = std::dynamic_pointer_cast<T>(ui::Storyboard::instantiate(storyboard, scene));
        if (!vc) return nullptr;
        if (configure) configure(*vc);
        nav()->pushViewController(vc, false);
        settle();
        return vc;
    }

    // The requests the simulator saw for `operation` since the last mark().
    std::vector<sim::Envelope> since(const std::string& operation) const { return requestsSince(mark_, operation); }
    void mark() { mark_ = sim_->exchanges().size(); }

    // From now on `operation` is answered with this reply instead of the simulator's own (until
    // sim_->clearFaults()).
    void answer(const std::string& operation, const std::string& code, const std::string& desc,
                const std::vector<std::pair<std::string, std::string>>& top = {}) {
        sim::Reply reply(operation, "000001");
        reply.setCode(code, desc);
        for (auto& [k, v] : top) reply.root.set(k, v);
        answerWith(operation, reply);
    }

    std::string alertMessage() {
        auto a = driver().alert();
        return a ? a->message() : std::string();
    }
    void closeAlert() {
        if (auto a = driver().alert()) a->dismissViewController(false);
    }
    // The checkout on top of the service tab (an alert it presents may lie over it).
    std::shared_ptr<app::OrderViewController> checkout() {
        auto n = nav();
        return n && !n->viewControllers().empty()
                   ? std::dynamic_pointer_cast<app::OrderViewController>(n->viewControllers().back())
                   : nullptr;
    }

    platform::log::Capture log_;
    std::size_t mark_ = 0;
};

}  // namespace servicetest
