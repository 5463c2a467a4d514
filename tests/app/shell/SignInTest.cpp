// The sign-in screen against the platform simulator.
#include "tests/app/shell/ShellFixture.h"

#include "app/shell/MarovellTabBarController.h"
#include "app/shell/Placeholders.h"
#include "platform/events/NotificationCenter.h"
#include "platform/store/Bundle.h"
#include "platform/store/SecretStore.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/SideMenuController.h"
#include "platform/ui/TextField.h"

namespace shelltest {
namespace {

using platform::store::localizedString;
using platform::store::UserDefaults;

// Each case types an account and password and signs in; a case with a message key expects that
// localized alert and no login request, while the case without one expects the request to go out
// and the platform to refuse it.
TEST_F(ShellTest, InputTableGivesTheMessageOrSendsAsTyped) {
    struct Case {
        const char* account;
        const char* password;
        const char* messageKey;  // nullptr: sent
    } cases[] = {
        {"", "x", "InputNumber"},
        {"1380013800", "x", "InputCorrectNumber"},
        {kMerchant, "", "Inputpwd"},
        {"abcdefghijk", "x", nullptr},  // letters are not refused: sent unchanged
    };
    auto& d = driver();
    for (auto& c : cases) {
        SCOPED_TRACE(c.account);
        // The count is taken per case because the loop keeps one screen, so login requests from
        // earlier cases stay in the list.
        std::size_t before = sent("UserLogin").size();
        signIn(c.account, c.password);
        settle();
        if (c.messageKey) {
            // The alert shows the localized message after one leading newline; the checks run in
            // the table's order: empty account, then a 10-digit number, then a good number with an
            // empty password.
            EXPECT_EQ(d.alertText(), "\n" + localizedString(c.messageKey));
            EXPECT_TRUE(d.tapAlertButton("确认"));
            EXPECT_EQ(sent("UserLogin").size(), before);
        } else {
            auto logins = sent("UserLogin");
            ASSERT_EQ(logins.size(), before + 1);
            // The letters go out as typed and are remembered under phoneNumber even though the
            // platform then refuses them.
            EXPECT_EQ(logins.back().request->value("mobileNo"), c.account);
            EXPECT_EQ(UserDefaults::standard().stringForKey("phoneNumber"), c.account);
            // Refused by the platform: the toast, the HUD gone, the screen unchanged.
            EXPECT_EQ(d.toasts(), std::vector<std::string>{"手机号或密码错误"});
            EXPECT_TRUE(d.huds().empty());
            EXPECT_EQ(d.text("accountTextField"), c.account);
        }
    }
}

TEST_F(ShellTest, TwelfthDigitIsCutWithTheToast) {
    auto& d = driver();
    // Typing 12 digits keeps only the first 11, so the field ends equal to kMerchant, the
    // InputCorrectNumber toast appears and the field gives up the keyboard.
    d.type("accountTextField", "138001380001");
    EXPECT_EQ(d.text("accountTextField"), kMerchant);
    EXPECT_EQ(d.toasts(), std::vector<std::string>{localizedString("InputCorrectNumber")});
    EXPECT_FALSE(d.find<platform::ui::TextField>("accountTextField")->isFirstResponder());
}

TEST_F(ShellTest, SuccessFillsTheSessionAndPresentsTheContainerOnTabZero) {
    auto& d = driver();
    signIn(kMerchant, kPassword);
    settle();
    auto session = app::UserBaseData::current();
    EXPECT_EQ(session->mobileNo(), kMerchant);
    // A good sign-in fills the session with the number, a 32-character token and the seeded
    // merchant's name, with an empty picture.
    EXPECT_EQ(session->token()->size(), 32u);
    EXPECT_EQ(session->userName(), sim::SeedMerchant::kName);
    EXPECT_EQ(session->pic(), "");
    EXPECT_EQ(UserDefaults::standard().stringForKey("phoneNumber"), kMerchant);

    // Two presented levels: the sign-in root and above it a side menu whose root is the tab bar on
    // tab 0, and the tab bar points back to that side menu.
    auto chain = d.presentedChain();
    ASSERT_EQ(chain.size(), 2u);
    auto side = std::dynamic_pointer_cast<platform::ui::SideMenuController>(chain[1]);
    ASSERT_TRUE(side);
    auto tab = std::dynamic_pointer_cast<app::MarovellTabBarController>(side->rootViewController());
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->selectedIndex(), 0u);
    EXPECT_EQ(tab->parentCtrl(), side);
    EXPECT_EQ(d.topViewController()->className(), "ServiceViewController");
    EXPECT_TRUE(d.huds().empty());

    // The remembered password: encrypted in the secret store, for this account only.
    EXPECT_FALSE(UserDefaults::standard().objectForKey("pwd"));
    auto& secrets = platform::store::SecretStore::standard();
    // The remembered password is looked up under an account name built from the number, so a
    // different number finds nothing.
    EXPECT_EQ(secrets.get(app::LoginViewController::rememberedPasswordAccount(kMerchant)), kPassword);
    EXPECT_FALSE(secrets.get(app::LoginViewController::rememberedPasswordAccount("13900139000")));
}

TEST_F(ShellTest, PendingForcedUpdateRefusesSignInAndBothSegues) {
    auto& d = driver();
    auto& center = platform::events::NotificationCenter::defaultCenter();
    // Posting true marks a pending forced update; while it stands, sign-in shows UpdateNewVersion
    // and sends nothing.
    center.post("IsLoginNotification", true);
    signIn(kMerchant, kPassword);
    settle();
    EXPECT_EQ(d.alertText(), "\n" + localizedString("UpdateNewVersion"));
    d.tapAlertButton("确认");
    EXPECT_TRUE(sent("UserLogin").empty());
    // Register and forgotten-password both toast the same message and push nothing, so the
    // navigation stack stays at one.
    for (const char* button : {"registeredButton", "forgetpasswordButton"}) {
        EXPECT_TRUE(d.tap(button));
        ASSERT_FALSE(d.toasts().empty());
        EXPECT_EQ(d.toasts().back(), localizedString("UpdateNewVersion"));
        EXPECT_EQ(d.navigationStack().size(), 1u);
    }
    // Posting false lifts the block, and the register button pushes its screen again.
    center.post("IsLoginNotification", false);
    EXPECT_TRUE(d.tap("registeredButton"));
    EXPECT_EQ(d.topViewController()->className(), "SigninViewController");
}

TEST_F(ShellTest, DiagnosticAccountOpensThePageWithoutTheSigningKey) {
    auto& d = driver();
    // The diagnostic account is handled on the device: no login request and no stored number.
    signIn(kDiagAccount, kDiagPassword);
    settle();
    EXPECT_TRUE(sent("UserLogin").empty());
    EXPECT_FALSE(UserDefaults::standard().objectForKey("phoneNumber"));
    ASSERT_TRUE(d.top<app::BrantekTestViewController>());
    auto texts = d.visibleTexts();
    bool fingerprint = false;
    for (auto& t : texts) {
        // No visible text may contain key_ itself, while at least one must show the configured
        // signing key's fingerprint.
        EXPECT_EQ(t.find(key_), std::string::npos) << t;
        fingerprint |= t.find(app::AppConfig::current()->signingKeyFingerprint()) != std::string::npos;
    }
    EXPECT_TRUE(fingerprint);
    EXPECT_TRUE(d.isShown("navigationBar"));
}

TEST_F(ShellTest, StoredNumberStandsInTheFieldAndTheEyeShowsThePassword) {
    auto& d = driver();
    EXPECT_EQ(d.text("accountTextField"), "");
    UserDefaults::standard().setObject(std::string(kMerchant), "phoneNumber");
    // The stored number is read when the scene loads, so the initial storyboard scene is built
    // again after setting it.
    ui_.window()->setRootViewController(platform::ui::Storyboard::instantiateInitial("Main"));
    EXPECT_EQ(d.text("accountTextField"), kMerchant);

    auto field = d.find<platform::ui::TextField>("passwordTextField");
    auto eye = d.find<platform::ui::ImageView>("switchImage");
    ASSERT_TRUE(field && eye);
    // Each tap on the eye flips the field: the first shows the password with the press image, the
    // second hides it with the normal image.
    for (auto [shown, image] : {std::pair{true, "login_abc_press"}, std::pair{false, "login_abc_nomal"}}) {
        ASSERT_TRUE(d.tap(eye));
        EXPECT_EQ(field->isSecureTextEntry(), !shown);
        EXPECT_EQ(eye->image()->name, image);
    }
}

}  // namespace
}  // namespace shelltest
