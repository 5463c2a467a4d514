// A test world for the service area: the shell's world (screen layer on the virtual clock, the
// platform simulator on loopback) with the service scenes and the top-ups in the storyboard, the distribution
// service and the partners' pages configured on the simulator, and helpers that sign the
// seeded merchant in on the service home.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/account/AccountScenes.h"
#include "app/checkout/CheckoutScenes.h"
#include "app/config/AppConfig.h"
#include "app/services/ConvenientServiceViewController.h"
#include "app/services/ServiceOrderScenes.h"
#include "app/services/ServiceScenes.h"
#include "app/services/TopUpScenes.h"
#include "app/shell/MarovellTabBarController.h"
#include "platform/log/Capture.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/NavigationController.h"
#include "sim/platform/ServiceHosts.h"
#include "tests/app/shell/ShellFixture.h"

namespace servicestest {

using shelltest::kMerchant;
using shelltest::kPassword;
using Json = nlohmann::ordered_json;
namespace ui = platform::ui;

inline constexpr const char* kIntroKey = app::ConvenientServiceViewController::kIntroViewedKey;
inline constexpr const char* kLendingSourceId = "mpos-test";

class ServicesTest : public shelltest::ShellTest {
  protected:
    void SetUp() override {
        app::addSceneRegistrar(app::registerAccountScenes);
        app::addSceneRegistrar(app::registerCheckoutScenes);
        app::addSceneRegistrar(app::registerServiceOrderScenes);
        app::addSceneRegistrar(app::registerServiceScenes);
        app::addSceneRegistrar(app::registerTopUpScenes);
        ShellTest::SetUp();
        // The shell's configuration and the service area's sections, all on the simulator.
        Json raw = app::AppConfig::current()->raw;
        std::string site = sim_->baseUrl() + "/";
        raw["distribution"] = {{"scheme", "http"},
                               {"host", "127.0.0.1"},
                               {"port", sim_->port()},
                               {"appId", sim::kDistributionAppId},
                               {"apiToken", sim::kDistributionApiToken},
                               {"updateHosts", {"127.0.0.1", "downloads.example"}}};
        raw["services"] = {{"advertiser", {{"name", "商户生活"}, {"site", site}}},
                           {"lending", {{"site", site}, {"sourceId", kLendingSourceId}}}};
        std::string error;
        auto config = app::AppConfig::fromJson(raw, error);
        ASSERT_TRUE(config) << error;
        app::AppConfig::install(config);
        // Most tests start after the first-run guide.
        platform::store::UserDefaults::standard().setObject("YES", kIntroKey);
    }

    // Signs the merchant in and waits on the service home.
    std::shared_ptr<app::ConvenientServiceViewController> openHome() {
        signIn(kMerchant, kPassword);
        settle();
        return home();
    }
    std::shared_ptr<app::ConvenientServiceViewController> home() {
        auto nav = servicesNav();
        return nav ? std::dynamic_pointer_cast<app::ConvenientServiceViewController>(nav->viewControllers().front())
                   : nullptr;
    }
    std::shared_ptr<ui::NavigationController> servicesNav() {
        auto tab = app::MarovellTabBarController::getMarovellTabBarController();
        return tab && !tab->viewControllers().empty()
                   ? std::dynamic_pointer_cast<ui::NavigationController>(tab->viewControllers().at(0))
                   : nullptr;
    }
    // Taps the grid cell of menu row `row` as a person would.
    bool tapCell(std::size_t row) {
        auto h = home();
        auto cell = h ? h->menuCollectionView->cellForItem({0, row}) : nullptr;
        if (cell) h->menuCollectionView->scrollRectToVisible(cell->frame());  // as the merchant scrolls to it
        return cell && driver().tap(cell);
    }
    std::vector<sim::SimExchange> latestVersionRequests() const { return sent(sim::kLatestVersionOperation); }

    platform::log::Capture log_;
};

}  // namespace servicestest
