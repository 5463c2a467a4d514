#include "ShellDemo.h"

#include <filesystem>
#include <memory>

#include "app/config/AppConfig.h"
#include "app/data/UserBaseData.h"
#include "app/gateway/Request.h"
#include "app/shell/Shell.h"
#include "platform/core/RunLoop.h"
#include "platform/core/TestLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/store/Sandbox.h"
#include "platform/ui/Application.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiDriver.h"
#include "sim/platform/PlatformData.h"
#include "sim/platform/PlatformSim.h"

namespace mpos {

int runShellDemo(std::ostream& out, const std::string& outDir, SimulatedWorld&) {
    platform::RunLoop::bindMainThread();
    app::UserBaseData::setCurrent(std::make_shared<app::UserBaseData>());
    std::filesystem::create_directories(outDir);

    app::installShell();
    auto window = app::makeMainWindow();
    platform::ui::testing::UiDriver d(window);
    bool ok = true;
    auto shot = [&](const std::string& name) {
        std::string path = (std::filesystem::path(outDir) / name).string();
        bool written = d.screenshot(path);
        out << "== screen " << d.topViewController()->className() << (written ? " -> " + path : " (not written)")
            << "\n";
        ok = ok && written;
    };

    d.type("accountTextField", sim::SeedMerchant::kMobile);
    d.type("passwordTextField", sim::SeedMerchant::kPassword);
    d.endEditing();
    shot("01-sign-in.png");
    d.tap("LogintoButton");
    bool signedIn = d.runUntil([&] { return d.presentedChain().size() == 2 && platform::HttpClient::inFlight() == 0; });
    out << "== sign-in through the screen: " << (signedIn ? "tab root shown" : "no tab root") << "\n";
    ok = ok && signedIn;
    if (signedIn) shot("02-tab-root.png");

    window->setRootViewController(nullptr);
    platform::ui::Application::shared().reset();
    platform::ui::Storyboard::reset();
    app::Request::setSessionEndHandler(nullptr);
    platform::runMainUntil([] { return platform::HttpClient::inFlight() == 0; });
    return ok ? 0 : 1;
}

}  // namespace mpos
