#include "ServicesDemo.h"

#include <filesystem>
#include <memory>

#include "app/data/UserBaseData.h"
#include "app/gateway/Request.h"
#include "app/services/ConvenientServiceViewController.h"
#include "app/services/ServicePages.h"
#include "app/shell/MarovellTabBarController.h"
#include "app/shell/Shell.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/core/TestLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/net/UrlOpener.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiDriver.h"
#include "sim/platform/PlatformData.h"
#include "sim/platform/ServiceHosts.h"

namespace mpos {

namespace {

namespace ui = platform::ui;
using Driver = ui::testing::UiDriver;

class Walk {
  public:
    Walk(std::ostream& out, std::string outDir, Driver& d) : out_(out), dir_(std::move(outDir)), d_(d) {}

    void shot(const std::string& name) {
        settled();
        std::string path = (std::filesystem::path(dir_) / name).string();
        bool written = d_.screenshot(path);
        auto problems = d_.layoutProblems();
        out_ << "== services screen " << d_.topViewController()->className()
             << (written ? " -> " + path : " (not written)") << (problems.empty() ? ", texts clear" : "") << "\n";
        for (auto& p : problems) out_ << "   layout: " << p << "\n";
        ok_ = ok_ && written && problems.empty();
    }
    bool step(const std::string& what, bool done) {
        out_ << "== " << what << ": " << (done ? "ok" : "FAILED") << "\n";
        ok_ = ok_ && done;
        return done;
    }
    void settled() {
        d_.runUntil([] { return platform::HttpClient::inFlight() == 0; });
    }
    bool ok() const { return ok_; }

  private:
    std::ostream& out_;
    std::string dir_;
    Driver& d_;
    bool ok_ = true;
};

std::shared_ptr<ui::NavigationController> servicesNav() {
    auto tab = app::MarovellTabBarController::getMarovellTabBarController();
    return tab ? std::dynamic_pointer_cast<ui::NavigationController>(tab->viewControllers().at(0)) : nullptr;
}

std::shared_ptr<app::ConvenientServiceViewController> home() {
    auto nav = servicesNav();
    return nav ? std::dynamic_pointer_cast<app::ConvenientServiceViewController>(nav->viewControllers().front())
               : nullptr;
}

bool tapCell(Driver& d, std::size_t row) {
    auto h = home();
    auto cell = h ? h->menuCollectionView->cellForItem({0, row}) : nullptr;
    return cell && d.tap(cell);
}

void backHome(Walk& w) {
    if (auto nav = servicesNav()) nav->popToRootViewController(false);
    w.settled();
}

void guideAndHome(Walk& w, Driver& d) {
    auto h = home();
    if (!w.step("first sign-in on this device: the service home shows its guide", h && h->intro)) return;
    d.runFor(app::ConvenientServiceViewController::kIntroShowDuration);
    w.shot("home-1-guide.png");
    h->intro->scrollToPage(2);
    w.shot("home-2-guide-last-page.png");
    d.tap("lastguidebtn");
    d.runFor(app::ConvenientServiceViewController::kBarsBackDuration);
    auto mark =
        platform::store::UserDefaults::standard().objectForKey(app::ConvenientServiceViewController::kIntroViewedKey);
    w.step("guide finished, \"intro_screen_viewed\" = " + (mark ? mark->dump() : std::string("none")),
           mark && *mark == "YES" && !d.isShown("introSkip") && d.isShown("tabBar"));
    w.shot("home-3-grid.png");
}

void updateOffer(Walk& w, Driver& d, SimulatedWorld& world) {
    world.platform().setLatestVersion(
        {{"versionShort", "2.1"},
         {"changelog", "新增扫码收款"},
         {"update_url", "https://127.0.0.1/apps/" + std::string(sim::kDistributionAppId) + "/install"}});
    // The check runs once per set-up of the home: a new home in the services tab.
    auto fresh = std::make_shared<app::ConvenientServiceViewController>();
    servicesNav()->setViewControllers({fresh}, false);
    w.settled();
    w.step("distribution service offers 2.1 over the bundled 2.0.6: " + d.alertText(), d.alert() != nullptr);
    w.shot("home-4-update-offer.png");
    platform::UrlOpener::shared().reset();
    d.tapAlertButton("确定");
    auto opened = platform::UrlOpener::shared().openedURLs();
    w.step("确定 opens " + (opened.empty() ? std::string("nothing") : opened.front()), opened.size() == 1);
    world.platform().setLatestVersion(sim::defaultLatestVersion(sim::kDistributionAppId));
}

void pages(Walk& w, Driver& d) {
    if (w.step("utilities page from the menu", tapCell(d, 4))) w.shot("page-1-utilities.png");
    backHome(w);
    if (w.step("lending page from the menu", tapCell(d, 9))) {
        w.settled();
        w.shot("page-2-lending.png");
    }
    backHome(w);
    auto nav = servicesNav();
    auto ad = std::make_shared<app::ADIMageViewController>();
    nav->pushViewController(ad, false);
    w.settled();
    w.shot("page-3-advertiser.png");
    d.tapTitle("回首页");
    w.step("回首页 returns to the service home", nav->viewControllers().size() == 1);
}

}  // namespace

int runServicesDemo(std::ostream& out, const std::string& outDir, SimulatedWorld& world) {
    platform::RunLoop::bindMainThread();
    platform::RunLoop::main().clear();
    auto clock = std::make_shared<platform::VirtualClock>();
    platform::ScopedClock scoped(clock);
    auto before = app::UserBaseData::current();
    auto fresh = std::make_shared<app::UserBaseData>();
    fresh->setDevice(before->device());
    app::UserBaseData::setCurrent(fresh);
    std::filesystem::create_directories(outDir);
    // The settings' clear-cache panel has removed the guide's mark (the shell's demo clears it);
    // removed here too, the demo does not depend on that order.
    platform::store::UserDefaults::standard().removeObjectForKey(app::ConvenientServiceViewController::kIntroViewedKey);
    app::installShell();
    auto window = app::makeMainWindow();
    Driver d(window);
    Walk w(out, outDir, d);

    d.type("accountTextField", sim::SeedMerchant::kMobile);
    d.type("passwordTextField", sim::SeedMerchant::kPassword);
    d.tap("LogintoButton");
    w.settled();
    if (w.step("signed in for the service home", d.presentedChain().size() == 2)) {
        guideAndHome(w, d);
        updateOffer(w, d, world);
        pages(w, d);
    }

    window->setRootViewController(nullptr);
    platform::ui::Application::shared().reset();
    platform::ui::Storyboard::reset();
    app::Request::setSessionEndHandler(nullptr);
    platform::runMainUntil([] { return platform::HttpClient::inFlight() == 0; });
    platform::RunLoop::main().clear();
    app::UserBaseData::setCurrent(before);
    return w.ok() ? 0 : 1;
}

}  // namespace mpos
