// The headless launch: the shell's first screen in the window, the start-up's screen settings,
// and a forced update reaching the sign-in screen.
#include "tests/app/shell/ShellFixture.h"

#include "app/shell/ApplicationMain.h"
#include "app/shell/ScreenSettings.h"
#include "platform/store/Bundle.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/TextField.h"

namespace shelltest {
namespace {

class Launch : public ShellTest {
  protected:
    void TearDown() override {
        // The shared delegate and the exit hook are cleared so no later test finds them.
        app::AppDelegate::setShared(nullptr);
        app::AppDelegate::setExitHook(nullptr);
        ShellTest::TearDown();
    }
    std::shared_ptr<app::AppDelegate> launch() {
        // Exits are recorded here in place of ending the process.
        app::AppDelegate::setExitHook([this](int status) { exits_.push_back(status); });
        auto delegate = app::launchApplication();
        // Launching is done when the one update check has been sent and no HTTP request is still
        // running.
        EXPECT_TRUE(platform::runMainUntil(
            [&] { return sent("ClientUpdate2").size() == 1 && platform::HttpClient::inFlight() == 0; }));
        settle();
        return delegate;
    }
    std::vector<int> exits_;
};

TEST_F(Launch, ShowsSignInWithTheScreenSettingsOn) {
    auto delegate = launch();
    auto& app = platform::ui::Application::shared();
    ASSERT_EQ(app.keyWindow(), delegate->window());
    auto root = delegate->window()->rootViewController();
    EXPECT_EQ(root->className(), "MarovellNavigationController");
    EXPECT_EQ(driver().topViewController()->className(), "LoginViewController");
    EXPECT_FALSE(driver().isShown("navigationBar"));
    EXPECT_TRUE(app.isKeyboardAvoidanceEnabled());
    EXPECT_EQ(app.backButtonTitlePositionAdjustment(), app::ScreenSettings::kHiddenBackTitleOffset);
    EXPECT_EQ(app.statusBarStyle(), platform::ui::StatusBarStyle::LightContent);
    // Watching of network reachability has started at launch.
    EXPECT_TRUE(platform::Reachability::sharedManager().isMonitoring());
    EXPECT_FALSE(driver().alert());
}

TEST_F(Launch, ForcedUpdateReachesTheSignInScreen) {
    // "must" set to "y" makes the update forced.
    sim_->setClientUpdate({{"version", "9.0.0"}, {"updateUrl", "http://127.0.0.1/u"}, {"must", "y"}});
    auto delegate = launch();
    ASSERT_TRUE(driver().alert());
    EXPECT_EQ(driver().alert()->title(), platform::store::localizedString("NewVersion"));
    auto nav = std::dynamic_pointer_cast<platform::ui::NavigationController>(delegate->window()->rootViewController());
    // The sign-in screen is at the bottom of the root navigation, under the update alert.
    auto login = std::dynamic_pointer_cast<app::LoginViewController>(nav->viewControllers().front());
    ASSERT_TRUE(login);
    EXPECT_TRUE(login->isLogin());
    // The forced update shows its alert without ending the app.
    EXPECT_TRUE(exits_.empty());
}

}  // namespace
}  // namespace shelltest
