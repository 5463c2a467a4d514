// The password change: the code button's countdown, the order of the checks, both password
// blocks as the simulator reads them, and the return to sign-in that forgets the remembered
// password.
#include "AccountFixture.h"

#include "app/account/MyChangePasswordViewController.h"
#include "app/shell/CodeCountdown.h"
#include "app/shell/LoginViewController.h"
#include "app/shell/MarovellNavigationController.h"
#include "platform/store/SecretStore.h"
#include "platform/ui/Button.h"

namespace accounttest {
namespace {

using app::MyChangePasswordViewController;

class PasswordTest : public AccountTest {
  protected:
    std::shared_ptr<MyChangePasswordViewController> openChange() {
        openAccount();
        mark();
        return push<MyChangePasswordViewController>("MyChangePasswordVC");
    }
    std::shared_ptr<ui::Button> codeButton() { return driver().find<ui::Button>("getCodeButton"); }
};

TEST_F(PasswordTest, TheCodeButtonNeedsTheOldPasswordThenCountsDown) {
    auto screen = openChange();
    ASSERT_TRUE(screen);
    auto& d = driver();
    ASSERT_TRUE(d.tap("getCodeButton"));
    EXPECT_EQ(lastToast(), L("InputOldPassward"));
    d.runFor(std::chrono::seconds(2));
    settle();
    EXPECT_TRUE(since("GetMobileMac").empty());
    EXPECT_TRUE(codeButton()->isEnabled());

    fill("oldTextField", kPassword);
    ASSERT_TRUE(d.tap("getCodeButton"));
    d.runFor(std::chrono::milliseconds(500));
    ASSERT_TRUE(d.tap("getCodeButton"));  // again within the first second: a new code, a new count
    settle();
    auto sent = since("GetMobileMac");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].value("mobileNo"), kMerchant);
    EXPECT_EQ(sent[0].value("phone"), kMerchant);
    EXPECT_EQ(sent[0].value("appType"), "UserUpdatePwd");
    EXPECT_EQ(lastToast(), L("VerificationCodeSentSuccessfully"));
    d.runFor(std::chrono::seconds(1));
    EXPECT_EQ(codeButton()->currentTitle(), app::CodeCountdown::formatCount(L("ToResendToSecond"), 59));
    EXPECT_FALSE(codeButton()->isEnabled());
    d.runFor(std::chrono::seconds(59));
    EXPECT_FALSE(codeButton()->isEnabled());  // 0 shows for one more second
    d.runFor(std::chrono::seconds(1));
    EXPECT_TRUE(codeButton()->isEnabled());
    EXPECT_EQ(codeButton()->currentTitle(), L("ToResend"));
}

TEST_F(PasswordTest, ChecksComeInOrderAndARefusalKeepsTheScreen) {
    auto screen = openChange();
    ASSERT_TRUE(screen);
    auto& d = driver();
    struct Case {
        const char* old;
        const char* now;
        const char* code;
        std::string toast;
    } cases[] = {{"", "654321", "123456", L("InputOldPassward")},
                 {"123456", "", "123456", L("InputNewPassward")},
                 {"123456", "654321", "", L("InputCode")}};
    for (const auto& c : cases) {
        fill("oldTextField", c.old);
        fill("nowTextField", c.now);
        fill("codeTextField", c.code);
        ASSERT_TRUE(d.tap("OKbutton"));
        EXPECT_EQ(lastToast(), c.toast);
    }
    settle();
    EXPECT_TRUE(since("UserUpdatePwd").empty());

    // A wrong old password: the server's words, and the screen stays.
    fill("oldTextField", "000000");
    fill("nowTextField", "654321");
    fill("codeTextField", sim::kSmsCode);
    ASSERT_TRUE(d.tap("OKbutton"));
    settle();
    EXPECT_EQ(lastToast(), "原密码错误");
    EXPECT_EQ(d.topViewController(), screen);
}

TEST_F(PasswordTest, ASuccessfulChangeForgetsTheRememberedPasswordAndReturnsToSignIn) {
    auto screen = openChange();
    ASSERT_TRUE(screen);
    auto& secrets = platform::store::SecretStore::standard();
    const auto account = app::LoginViewController::rememberedPasswordAccount(kMerchant);
    ASSERT_EQ(secrets.get(account), kPassword);  // remembered at sign-in
    auto& d = driver();
    fill("oldTextField", kPassword);
    ASSERT_TRUE(d.tap("getCodeButton"));
    settle();  // the code is issued before the change goes out
    fill("nowTextField", "654321");
    fill("codeTextField", sim::kSmsCode);
    d.endEditing();
    ASSERT_TRUE(d.tap("OKbutton"));
    ASSERT_TRUE(d.tap("OKbutton"));  // a second tap while the first is on its way sends nothing
    settle();
    auto sent = since("UserUpdatePwd");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].value("mobileNo"), kMerchant);
    EXPECT_EQ(sent[0].value("password").size(), 256u);
    EXPECT_EQ(sent[0].value("newPassword").size(), 256u);
    EXPECT_EQ(sent[0].value("mobileMac"), sim::kSmsCode);
    EXPECT_EQ(sent[0].value("encodetype"), "userpassword");
    // The simulator read the old block to accept the change, and stored what the new one holds.
    auto stored = sim_->db().query("SELECT password FROM merchants WHERE mobile = ?1", {kMerchant});
    EXPECT_EQ(stored->front()[0].value_or(""), "654321");
    EXPECT_EQ(lastToast(), L("ChangeComplete"));
    EXPECT_FALSE(secrets.get(account));

    d.runFor(std::chrono::milliseconds(290));
    EXPECT_NE(d.topViewController()->className(), "LoginViewController");
    d.runFor(std::chrono::milliseconds(10));
    settle();
    EXPECT_EQ(d.topViewController()->className(), "LoginViewController");

    // The new password signs in.
    signIn(kMerchant, "654321");
    settle();
    EXPECT_EQ(d.presentedChain().size(), 2u);
    for (const auto& line : log_.lines()) EXPECT_EQ(line.find(sent[0].value("newPassword")), std::string::npos);
}

// The segue to sign-in shows a new sign-in screen in a navigation of its own over the screen,
// once: while the screen presents something, the segue presents nothing more.
TEST_F(PasswordTest, TheLoginSegueWrapsSignInInANavigationOfItsOwn) {
    auto screen = openChange();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(screen->performSegueWithIdentifier(MyChangePasswordViewController::kLoginSegue, nullptr));
    auto nav = std::dynamic_pointer_cast<app::MarovellNavigationController>(screen->presentedViewController());
    ASSERT_TRUE(nav);
    EXPECT_TRUE(nav->isBeingPresentedAnimated());
    ASSERT_EQ(nav->viewControllers().size(), 1u);
    auto signIn = std::dynamic_pointer_cast<app::LoginViewController>(nav->viewControllers()[0]);
    ASSERT_TRUE(signIn);
    EXPECT_EQ(driver().topViewController(), signIn);

    EXPECT_TRUE(screen->performSegueWithIdentifier(MyChangePasswordViewController::kLoginSegue, nullptr));
    EXPECT_EQ(screen->presentedViewController(), nav);
    EXPECT_EQ(nav->viewControllers()[0], signIn);
    EXPECT_TRUE(since("UserLogin").empty());
}

}  // namespace
}  // namespace accounttest
