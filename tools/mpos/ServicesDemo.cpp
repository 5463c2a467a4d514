/*
 * Walks the service home of the demo app on its own clock. The seeded merchant signs in, and the
 * first-run guide is paged and dismissed. A fresh home is then installed so the update check meets
 * a newer version from the simulated distribution service, and three small pages are opened and
 * left. Each step is recorded through DemoWalk, which also takes the pictures; the exit status is
 * 0 only when the walk reports ok.
 */
#include "ServicesDemo.h"

#include <memory>

#include "DemoWalk.h"
#include "app/services/ConvenientServiceViewController.h"
#include "app/services/ServicePages.h"
#include "platform/net/UrlOpener.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/testing/UiDriver.h"
#include "sim/platform/PlatformData.h"
#include "sim/platform/ServiceHosts.h"

namespace mpos {

namespace {

namespace ui = platform::ui;
using Driver = ui::testing::UiDriver;

// The services tab is tab 0. Helpers read it afresh on each call, so they follow whatever stack
// the demo has set on it, including the replacement home.
std::shared_ptr<ui::NavigationController> servicesNav() { return tabNavigation(0); }

// The home is the root of the services stack. It is null when the tab has no navigation controller
// or its root is not a service home.
std::shared_ptr<app::ConvenientServiceViewController> home() {
    auto nav = servicesNav();
    return nav ? std::dynamic_pointer_cast<app::ConvenientServiceViewController>(nav->viewControllers().front())
               : nullptr;
}

// Taps the menu cell at `row` in section 0. Returns false when there is no home, no cell comes
// back, or the driver's tap fails. Scrolling first brings a far row such as 9 into view before the
// tap.
bool tapCell(Driver& d, std::size_t row) {
    auto h = home();
    auto cell = h ? h->menuCollectionView->cellForItem({0, row}) : nullptr;
    if (cell) h->menuCollectionView->scrollRectToVisible(cell->frame());  // as the merchant scrolls to it
    return cell && d.tap(cell);
}

// Pops without animation, then settles so the next cell tap finds a laid-out home.
void backHome(DemoWalk& w) {
    if (auto nav = servicesNav()) nav->popToRootViewController(false);
    w.settled();
}

// Gives up when the home has no intro. Otherwise it waits out the intro's show time before the
// first picture, jumps to page 2, and finishes with lastguidebtn. Success needs the viewed mark
// stored as "YES", the skip control gone and the tab bar back.
void guideAndHome(DemoWalk& w, Driver& d) {
    auto h = home();
    if (!w.step("first sign-in on this device: the service home shows its guide", h && h->intro)) return;
    d.runFor(app::ConvenientServiceViewController::kIntroShowDuration);
    w.shot("home-1-guide.png");
    h->intro->scrollToPage(2);
    w.shot("home-2-guide-last-page.png");
    d.tap("lastguidebtn");
    d.runFor(app::ConvenientServiceViewController::kBarsBackDuration);
    // The mark may be absent; the step text then says "none".
    auto mark =
        platform::store::UserDefaults::standard().objectForKey(app::ConvenientServiceViewController::kIntroViewedKey);
    w.step("guide finished, \"intro_screen_viewed\" = " + (mark ? mark->dump() : std::string("none")),
           mark && *mark == "YES" && !d.isShown("introSkip") && d.isShown("tabBar"));
    w.shot("home-3-grid.png");
}

// The offered 2.1 must beat the bundled 2.0.6 for the alert to appear, and its update_url points
// at the local host.
void updateOffer(DemoWalk& w, Driver& d, SimulatedWorld& world) {
    world.platform().setLatestVersion(
        {{"versionShort", "2.1"},
         {"changelog", "新增扫码收款"},
         {"update_url", "https://127.0.0.1/apps/" + std::string(sim::kDistributionAppId) + "/install"}});
    // The check runs once per set-up of the home: a new home in the services tab.
    auto fresh = std::make_shared<app::ConvenientServiceViewController>();
    // The stack is replaced rather than pushed, so the fresh home is the root that home() and
    // later helpers see.
    servicesNav()->setViewControllers({fresh}, false);
    w.settled();
    w.step("distribution service offers 2.1 over the bundled 2.0.6: " + d.alertText(), d.alert() != nullptr);
    w.shot("home-4-update-offer.png");
    // Clearing the opener first means openedURLs holds only what 确定 opened; the step demands
    // exactly one URL.
    platform::UrlOpener::shared().reset();
    d.tapAlertButton("确定");
    auto opened = platform::UrlOpener::shared().openedURLs();
    w.step("确定 opens " + (opened.empty() ? std::string("nothing") : opened.front()), opened.size() == 1);
    // The default latest version is put back so later parts of the demo meet no offer from this
    // part.
    world.platform().setLatestVersion(sim::defaultLatestVersion(sim::kDistributionAppId));
}

// Menu rows 4 and 9 open the utilities and lending pages, returning home between them. The
// advertiser page is pushed directly, and 回首页 must leave only the home on the stack.
void pages(DemoWalk& w, Driver& d) {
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

// The demo's own clock lets the guide and bar durations pass without real waiting.
int runServicesDemo(std::ostream& out, const std::string& outDir, SimulatedWorld& world) {
    DemoApp demo(outDir, DemoClock::own);
    // The settings' clear-cache panel has removed the guide's mark (the shell's demo clears it);
    // removed here too, the demo does not depend on that order.
    platform::store::UserDefaults::standard().removeObjectForKey(app::ConvenientServiceViewController::kIntroViewedKey);
    auto& d = demo.driver();
    DemoWalk w(out, outDir, d, {.screen = "services screen"});

    enterSeedMerchant(d);
    w.settled();
    // Two presented controllers means the signed-in shell is up. Without it the sub-walks are
    // skipped, and the failed step makes the status 1.
    if (w.step("signed in for the service home", d.presentedChain().size() == 2)) {
        guideAndHome(w, d);
        updateOffer(w, d, world);
        pages(w, d);
    }
    return w.ok() ? 0 : 1;
}

}  // namespace mpos
