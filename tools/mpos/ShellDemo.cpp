/*
 * Signs the seeded merchant in by typing into the sign-in screen on the process clock, then drives
 * the session through simulated platform events. These are a position fix, the loss and return of
 * the network, a return to sign-in followed by a fingerprint sign-in, and an optional diagnostic
 * sign-in. Pictures go through one lambda that waits for alerts to be in place, writes the
 * screenshot and folds its success into the result. Reachability, biometric and location
 * simulators are reset when the demo app ends. The diagnostic page never affects the exit status.
 */
#include "ShellDemo.h"

#include <filesystem>
#include <functional>
#include <memory>

#include "DemoWalk.h"
#include "app/config/AppConfig.h"
#include "app/data/UserBaseData.h"
#include "app/shell/MarovellTabBarController.h"
#include "platform/device/Biometrics.h"
#include "platform/device/Location.h"
#include "platform/net/HttpClient.h"
#include "platform/net/Reachability.h"
#include "platform/store/Bundle.h"
#include "platform/store/Sandbox.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/testing/UiDriver.h"
#include "sim/platform/PlatformData.h"
#include "sim/platform/PlatformSim.h"

namespace mpos {

namespace {

using Driver = platform::ui::testing::UiDriver;

// What follows a sign-in: the position fix, the network watch, the return to sign-in
// and a fingerprint sign-in with the remembered password, and the diagnostic page.
bool afterSignIn(std::ostream& out, Driver& d, const std::function<void(const std::string&)>& shot) {
    // A single fix is delivered. Its arrival is seen only through the session's latitude turning
    // non-zero.
    platform::device::LocationSource::deliver({{31.2304, 121.4737, 12.0, 0.0, 0.0}});
    d.runUntil([] { return app::UserBaseData::current()->lat() != 0; });
    auto session = app::UserBaseData::current();
    out << "== position after sign-in: longitude " << session->lon() << ", latitude " << session->lat() << "\n";

    // Losing the network should raise an alert view; its picture is taken only if one appears. The
    // alert is dismissed with the localized OK, and connectivity then comes back over Wi-Fi so the
    // later sign-ins can reach the simulators.
    platform::Reachability::setNetworkStatus(platform::ReachabilityStatus::NotReachable);
    bool alerted = d.runUntil([&] { return d.alertView() != nullptr; });
    out << "== network lost: " << (alerted ? d.alertView()->message() : std::string("no alert")) << "\n";
    if (alerted) shot("03-no-network.png");
    d.tapAlertButton(platform::store::localizedString("OK"));
    platform::Reachability::setNetworkStatus(platform::ReachabilityStatus::ReachableViaWiFi);

    // Going back to sign-in leaves one presented controller. With the sensor set to enrolled,
    // touchidBtn signs in using the remembered password. It counts as done once the chain is 2
    // again and no HTTP request is in flight.
    app::MarovellTabBarController::getMarovellTabBarController()->gotoLoginViewCtrl();
    d.runUntil([&] { return d.presentedChain().size() == 1; });
    platform::device::BiometricSensor::setState(platform::device::BiometricSensor::State::Enrolled);
    d.tap("touchidBtn");
    bool again = d.runUntil([&] { return d.presentedChain().size() == 2 && platform::HttpClient::inFlight() == 0; });
    out << "== return to sign-in, then fingerprint sign-in with the remembered password: "
        << (again ? "tab root shown" : "no tab root") << "\n";

    // A second return to sign-in serves the diagnostic account from AppConfig, skipped when that
    // account is not enabled. The account field is cleared first because it still holds the
    // remembered mobile number.
    app::MarovellTabBarController::getMarovellTabBarController()->gotoLoginViewCtrl();
    d.runUntil([&] { return d.presentedChain().size() == 1; });
    auto config = app::AppConfig::current();
    bool diagnostic = config && config->diagnostic.enabled();
    if (diagnostic) {
        d.clear("accountTextField");
        d.type("accountTextField", config->diagnostic.account);
        d.type("passwordTextField", config->diagnostic.password);
        d.tap("LogintoButton");
        diagnostic = d.runUntil([&] { return d.topViewController()->className() == "BrantekTestViewController"; });
        if (diagnostic) shot("04-diagnostic.png");
    }
    out << "== diagnostic page: " << (diagnostic ? "shown, signing key as a fingerprint only" : "not configured")
        << "\n";
    // Only the network alert and the fingerprint sign-in decide this result; the diagnostic page
    // is just reported.
    return alerted && again;
}

}  // namespace

int runShellDemo(std::ostream& out, const std::string& outDir, SimulatedWorld&) {
    DemoApp demo(outDir, DemoClock::process);
    // Resetting these shared simulators at the end keeps later parts from starting with no
    // network, an enrolled sensor or a stale fix.
    demo.atEnd([] {
        platform::Reachability::sharedManager().reset();
        platform::device::BiometricSensor::reset();
        platform::device::LocationSource::reset();
    });
    auto& d = demo.driver();
    bool ok = true;
    // Each picture waits until alerts are in place and writes the PNG under outDir. It prints the
    // top controller's class, and a failed write turns ok false.
    auto shot = [&](const std::string& name) {
        std::string path = (std::filesystem::path(outDir) / name).string();
        d.runUntilAlertsInPlace();
        bool written = d.screenshot(path);
        out << "== screen " << d.topViewController()->className() << (written ? " -> " + path : " (not written)")
            << "\n";
        ok = ok && written;
    };

    // Editing ends before the first picture so the keyboard is not part of it.
    d.type("accountTextField", sim::SeedMerchant::kMobile);
    d.type("passwordTextField", sim::SeedMerchant::kPassword);
    d.endEditing();
    shot("01-sign-in.png");
    d.tap("LogintoButton");
    // Sign-in counts only when the tab root is presented and all of its requests have finished, so
    // later pictures show loaded data.
    bool signedIn = d.runUntil([&] { return d.presentedChain().size() == 2 && platform::HttpClient::inFlight() == 0; });
    out << "== sign-in through the screen: " << (signedIn ? "tab root shown" : "no tab root") << "\n";
    ok = ok && signedIn;
    if (signedIn) {
        shot("02-tab-root.png");
        ok = ok && afterSignIn(out, d, shot);
    }
    return ok ? 0 : 1;
}

}  // namespace mpos
