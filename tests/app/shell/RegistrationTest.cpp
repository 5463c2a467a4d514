// Registration and password recovery against the platform simulator: the code button and its
// countdown, the order of the checks, the automatic sign-in, and the return to sign-in that
// forgets the remembered password.
#include "ShellFixture.h"

#include "app/shell/ChangePasswordViewController.h"
#include "app/shell/MarovellTabBarController.h"
#include "app/shell/SigninViewController.h"
#include "app/shell/WebViewController.h"
#include "platform/log/Capture.h"
#include "platform/store/Bundle.h"
#include "platform/store/SecretStore.h"
#include "platform/ui/Button.h"
#include "platform/ui/RadioButton.h"
#include "platform/ui/SideMenuController.h"
#include "platform/ui/TextField.h"

namespace shelltest {
namespace {

using platform::store::localizedString;
namespace ui = platform::ui;

constexpr const char* kNewMobile = "13900139000";
constexpr const char* kCode = "123456";  // the simulator's verification code

class RegistrationTest : public ShellTest {
  protected:
    // Registration is shown by a SigninViewController, so the test reads the top screen as that
    // type and later calls `goBackPop` and `countdown` on the pointer it keeps.
    std::shared_ptr<app::SigninViewController> openRegistration() {
        EXPECT_TRUE(driver().tap("registeredButton"));
        return driver().top<app::SigninViewController>();
    }
    // Recovery is the screen the sign-in screen's forget-password button pushes; tests read it as
    // a ChangePasswordViewController.
    std::shared_ptr<app::ChangePasswordViewController> openRecovery() {
        EXPECT_TRUE(driver().tap("forgetpasswordButton"));
        return driver().top<app::ChangePasswordViewController>();
    }
    // Types into each named field (emptied first); an absent text leaves the field empty.
    void fill(const std::vector<std::pair<const char*, std::string>>& fields) {
        for (auto& [name, text] : fields) {
            driver().clear(name);
            if (!text.empty()) driver().type(name, text);
        }
        // Ends editing once every field is filled, so no field is still being edited when the test
        // taps a button next.
        driver().endEditing();
    }
    std::string buttonTitle() { return driver().text("verificationCodeButton"); }
    bool buttonEnabled() { return driver().find<ui::Button>("verificationCodeButton")->isEnabled(); }
};

// The code button refuses a ten-digit number and an eleven-digit one that does not start with 1,
// each with a toast and no GetMobileMac request. It then sends a valid number once and runs the
// sixty-second countdown on the virtual clock.
TEST_F(RegistrationTest, CodeButtonTakesOnlyMobileNumbersThenCountsDown) {
    auto screen = openRegistration();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(driver().find<ui::RadioButton>("btnlittle")->isSelected());
    EXPECT_TRUE(driver().isShown("navigationBar"));
    // One refused number is a digit short; the other has eleven digits but starts with 2. `sent`
    // reads every exchange so far, so each must leave GetMobileMac empty.
    for (const char* refused : {"1380013800", "23800138000"}) {
        fill({{"accountTextField", refused}});
        ASSERT_TRUE(driver().tap("verificationCodeButton"));
        settle();
        EXPECT_EQ(lastToast(), localizedString("InputCorrectNumber")) << refused;
        EXPECT_TRUE(sent("GetMobileMac").empty()) << refused;
    }
    fill({{"accountTextField", kNewMobile}});
    ASSERT_TRUE(driver().tap("verificationCodeButton"));
    settle();
    auto requests = sent("GetMobileMac");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].request->value("mobileNo"), kNewMobile);
    // appType tells the platform what the code is for; recovery sends RetrievePassword for the
    // same operation.
    EXPECT_EQ(requests[0].request->value("appType"), "UserRegister");
    EXPECT_EQ(lastToast(), localizedString("VerificationCodeSentSuccessfully"));
    // Enabled through the first second; 59 at the first tick, 0 at the sixtieth, enabled at 61 s.
    EXPECT_TRUE(buttonEnabled());
    // `runFor` moves the virtual clock, so the whole minute of countdown passes without real
    // waiting: 1 s gives 59, 60 s gives 0 and 61 s restores the resend title.
    driver().runFor(std::chrono::seconds(1));
    EXPECT_EQ(buttonTitle(), "59秒后重新获取");
    EXPECT_FALSE(buttonEnabled());
    driver().runFor(std::chrono::seconds(59));
    EXPECT_EQ(buttonTitle(), "0秒后重新获取");
    EXPECT_FALSE(buttonEnabled());
    driver().runFor(std::chrono::seconds(1));
    EXPECT_EQ(buttonTitle(), localizedString("ToResend"));
    EXPECT_TRUE(buttonEnabled());
    // Back to sign-in: the countdown stops with the screen.
    screen->goBackPop();
    // Read through the pointer kept from openRegistration, since the screen is no longer on top
    // after the pop.
    EXPECT_FALSE(screen->countdown().isTicking());
}

// Each case breaks the first check it reaches, so its toast shows which check comes first. A
// twelve-digit account with every other field filled gets InputCorrectNumber, so the number is
// checked before anything else. A valid number with no password gets InputCode, so the code comes
// before the password. The password mismatch is reached only once a code is present.
TEST_F(RegistrationTest, ChecksInOrderBeforeAnythingIsSent) {
    openRegistration();
    struct Case {
        const char* account;
        const char* password;
        const char* confirm;
        const char* code;
        std::string toast;
    } cases[] = {
        {"", "", "", "", localizedString("InputAccount")},
        {"138001380001", "a", "a", "1", localizedString("InputCorrectNumber")},
        {kNewMobile, "", "", "", localizedString("InputCode")},
        {kNewMobile, "pw1234", "pw1234", "", localizedString("InputCode")},
        {kNewMobile, "pw1234", "pw9999", kCode, "两次密码不一致"},
    };
    for (auto& c : cases) {
        // Labels a failure with the expected toast, since the loop runs all five cases in one
        // test.
        SCOPED_TRACE(c.toast);
        fill({{"accountTextField", c.account},
              {"passwordTextField", c.password},
              {"comfirtPwdTextField", c.confirm},
              {"verificationCodeTextField", c.code}});
        ASSERT_TRUE(driver().tap("registeredButton"));
        settle();
        EXPECT_EQ(lastToast(), c.toast);
    }
    // No case reached the server: every refusal happened on the device.
    EXPECT_TRUE(sent("UserRegister").empty());
    // Eleven characters that are no mobile number still go to the server, which refuses them.
    fill({{"accountTextField", "23800138000"},
          {"passwordTextField", "pw1234"},
          {"comfirtPwdTextField", "pw1234"},
          {"verificationCodeTextField", kCode}});
    ASSERT_TRUE(driver().tap("registeredButton"));
    settle();
    ASSERT_EQ(sent("UserRegister").size(), 1u);
    EXPECT_EQ(sent("UserRegister")[0].request->value("mobileNo"), "23800138000");
    // The toast is the simulator's refusal of the code, not one of the app's localized strings.
    EXPECT_EQ(lastToast(), "验证码错误");
}

// A successful UserRegister shows its toast at once but sends UserLogin only 500 ms later: nothing
// at 499 ms, one login after one more millisecond. The new session lands in the container with the
// login navigation left holding only the sign-in screen.
TEST_F(RegistrationTest, SuccessSignsInHalfASecondLaterAndLandsInTheContainer) {
    // Capture starts before any typing, so every line logged through registration and the
    // automatic sign-in is scanned at the end.
    platform::log::Capture log;
    // The sign-in screen's fields hold something that "cleanText" empties.
    driver().type("accountTextField", kMerchant);
    openRegistration();
    fill({{"accountTextField", kNewMobile}});
    ASSERT_TRUE(driver().tap("verificationCodeButton"));
    settle();
    fill({{"verificationCodeTextField", kCode}, {"passwordTextField", "pw1234"}, {"comfirtPwdTextField", "pw1234"}});
    ASSERT_TRUE(driver().tap("registeredButton"));
    settle();
    ASSERT_EQ(sent("UserRegister").size(), 1u);
    EXPECT_EQ(lastToast(), localizedString("SigninSuccessful"));
    EXPECT_TRUE(sent("UserLogin").empty());
    driver().runFor(std::chrono::milliseconds(499));
    EXPECT_TRUE(sent("UserLogin").empty());
    driver().runFor(std::chrono::milliseconds(1));
    settle();
    ASSERT_EQ(sent("UserLogin").size(), 1u);
    EXPECT_EQ(sent("UserLogin")[0].request->value("mobileNo"), kNewMobile);

    // The session comes from the login reply: the new number, a token that is 32 characters long,
    // and no picture.
    auto session = app::UserBaseData::current();
    EXPECT_EQ(session->mobileNo(), kNewMobile);
    // The token is kept for the log scan below; the size check makes sure it is not empty.
    const std::string token = session->token().value_or("");
    EXPECT_EQ(token.size(), 32u);
    EXPECT_EQ(session->pic(), "");
    // The chain holds the login navigation at index 0 and, presented over it, the side menu whose
    // left screen is the setup screen.
    auto chain = driver().presentedChain();
    ASSERT_EQ(chain.size(), 2u);
    auto side = std::dynamic_pointer_cast<ui::SideMenuController>(chain[1]);
    ASSERT_TRUE(side);
    EXPECT_EQ(side->leftViewController()->className(), "SetupViewController");
    // Registration is gone from the login navigation; the sign-in screen beneath is empty.
    auto stack = std::dynamic_pointer_cast<ui::NavigationController>(chain[0])->viewControllers();
    ASSERT_EQ(stack.size(), 1u);
    EXPECT_EQ(login()->accountTextField->text(), "");
    // Going back to sign-in must not refill the fields with the new account or its password.
    app::MarovellTabBarController::getMarovellTabBarController()->gotoLoginViewCtrl();
    settle();
    EXPECT_EQ(driver().text("accountTextField"), "");
    EXPECT_EQ(driver().text("passwordTextField"), "");

    // No logged line may hold the password, the session token, or the code as the value of
    // mobileMac.
    for (auto& line : log.lines()) {
        EXPECT_EQ(line.find("pw1234"), std::string::npos) << line;
        EXPECT_EQ(line.find(token), std::string::npos) << line;
        EXPECT_EQ(line.find("mobileMac\":\"" + std::string(kCode)), std::string::npos) << line;
    }
}

// The agreement URL is built on the product web server, which the fixture points at the simulator,
// so the page is also loaded and its served title checked.
TEST_F(RegistrationTest, AgreementPageComesFromTheProductServer) {
    openRegistration();
    ASSERT_TRUE(driver().tap("UserAgreementButton"));
    auto page = driver().top<app::WebViewController>();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->title(), "使用协议");
    EXPECT_EQ(page->url(), sim_->baseUrl() + "/lanorel/protocol-1.html");
    // Waits until the web view has finished loading before reading the title of the page it
    // loaded.
    ASSERT_TRUE(driver().runUntil([&] { return !page->webview->isLoading(); }));
    EXPECT_EQ(page->webview->pageTitle(), "使用协议");
}

// Recovery checks the real name before the account, then a ten-digit account, then the ID. IDs of
// 14, 16, 17 and 19 digits are refused. A 15-digit ID passes and reaches the password check, and
// an 18-digit one reaches the password match and then the code, so only lengths 15 and 18 get
// through.
TEST_F(RegistrationTest, RecoveryChecksTheRealNameFirstAndIdLengths) {
    openRecovery();
    struct Case {
        const char* name;
        const char* account;
        const char* id;
        const char* password;
        const char* confirm;
        const char* code;
        std::string toast;
    } cases[] = {
        {"", "", "", "", "", "", localizedString("InputName")},
        {"张三", "", "", "", "", "", localizedString("InputAccount")},
        {"张三", "1380013800", "", "", "", "", localizedString("InputCorrectAccount")},
        {"张三", kMerchant, "", "", "", "", localizedString("InputID")},
        {"张三", kMerchant, "11010119900307001", "", "", "", localizedString("InputCorrectID")},
        {"张三", kMerchant, "11010119900307", "", "", "", localizedString("InputCorrectID")},
        {"张三", kMerchant, "1101011990030700", "", "", "", localizedString("InputCorrectID")},
        {"张三", kMerchant, "1101011990030700112", "", "", "", localizedString("InputCorrectID")},
        {"张三", kMerchant, "110101900307001", "", "", "", localizedString("Inputpwd")},
        {"张三", kMerchant, "110101199003070011", "new123", "new124", "", "两次密码不一致"},
        {"张三", kMerchant, "110101199003070011", "new123", "new123", "", localizedString("InputCode")},
    };
    for (auto& c : cases) {
        // The ID is added to the label because several cases expect the same toast.
        SCOPED_TRACE(c.toast + " " + c.id);
        fill({{"realNameTextField", c.name},
              {"accountTextField", c.account},
              {"IdTextField", c.id},
              {"passwordTextField", c.password},
              {"comfirtPwdTextField", c.confirm},
              {"verificationCodeTextField", c.code}});
        ASSERT_TRUE(driver().tap("backPasswordButton"));
        settle();
        EXPECT_EQ(lastToast(), c.toast);
    }
    EXPECT_TRUE(sent("RetrievePassword").empty());
    // The code button takes any eleven characters.
    fill({{"accountTextField", "abcdefghijk"}});
    ASSERT_TRUE(driver().tap("verificationCodeButton"));
    settle();
    ASSERT_EQ(sent("GetMobileMac").size(), 1u);
    // Unlike registration, the code button here does not look at the number's shape, and it tags
    // the request as RetrievePassword.
    EXPECT_EQ(sent("GetMobileMac")[0].request->value("appType"), "RetrievePassword");
}

TEST_F(RegistrationTest, RecoverySendsXUpperCaseReturnsAndForgetsTheRememberedPassword) {
    // The merchant's stored ID ends in an upper-case X, while the form gets a lower-case x. The
    // request must carry the upper-case form.
    const std::string idWithX = "11010119900307001X";
    sim_->db().query("UPDATE merchants SET cert_pid = ?2 WHERE mobile = ?1", {kMerchant, idWithX});
    // A sign-in that remembers the old password for the fingerprint.
    signIn(kMerchant, kPassword);
    settle();
    auto& secrets = platform::store::SecretStore::standard();
    // Sign-in stored the old password in the secret store under the account's key, which is what
    // fingerprint sign-in would send.
    ASSERT_EQ(secrets.get(app::LoginViewController::rememberedPasswordAccount(kMerchant)), kPassword);
    app::MarovellTabBarController::getMarovellTabBarController()->gotoLoginViewCtrl();
    settle();

    // Capture starts after the earlier sign-in, so only recovery and what follows it are scanned.
    platform::log::Capture log;
    auto screen = openRecovery();
    ASSERT_TRUE(screen);
    fill({{"accountTextField", kMerchant}});
    ASSERT_TRUE(driver().tap("verificationCodeButton"));
    settle();
    fill({{"realNameTextField", sim::SeedMerchant::kName},
          {"IdTextField", "11010119900307001x"},
          {"passwordTextField", "new123"},
          {"comfirtPwdTextField", "new123"},
          {"verificationCodeTextField", kCode}});
    ASSERT_TRUE(driver().tap("backPasswordButton"));
    // Read before settle: the field already shows the upper-case X right after the tap, before any
    // reply.
    EXPECT_EQ(driver().text("IdTextField"), idWithX);
    settle();
    auto changes = sent("RetrievePassword");
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].request->value("certPid"), idWithX);
    EXPECT_EQ(changes[0].request->value("realName"), sim::SeedMerchant::kName);
    EXPECT_EQ(lastToast(), localizedString("PasswordSuccessfully"));
    // A successful recovery deletes the remembered password, so fingerprint sign-in can no longer
    // send the old one.
    EXPECT_FALSE(secrets.get(app::LoginViewController::rememberedPasswordAccount(kMerchant)));
    // Recovery stays on top for 500 ms after the success toast, then pops back to sign-in with the
    // account still filled in.
    EXPECT_EQ(driver().navigationStack().size(), 2u);
    driver().runFor(std::chrono::milliseconds(500));
    ASSERT_EQ(driver().navigationStack().size(), 1u);
    EXPECT_EQ(driver().text("accountTextField"), kMerchant);

    // The fingerprint now asks for the password instead of sending the old one.
    platform::device::BiometricSensor::setState(platform::device::BiometricSensor::State::Enrolled);
    // The count is taken first, so only logins started by the fingerprint tap are compared.
    std::size_t logins = sent("UserLogin").size();
    ASSERT_TRUE(driver().tap("touchidBtn"));
    ASSERT_TRUE(driver().runUntil([&] { return !driver().alertText().empty(); }));
    // The alert is the same one shown when nothing is remembered, and no UserLogin goes out.
    EXPECT_EQ(driver().alertText(), "\n指纹登录失败,请用密码登录");
    EXPECT_EQ(sent("UserLogin").size(), logins);
    // The new password signs in.
    driver().tapAlertButton("确认");
    signIn(kMerchant, "new123");
    settle();
    EXPECT_EQ(driver().presentedChain().size(), 2u);
    // Neither password, nor the code, nor the ID number in full went to the log.
    for (auto& line : log.lines()) {
        for (const std::string& secret : {std::string("new123"), std::string("mobileMac\":\"123456"), idWithX})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
    // The ID is logged masked: fourteen asterisks and then its last four characters, 18 in all.
    EXPECT_TRUE(log.contains("id ====  **************001X"));
}

}  // namespace
}  // namespace shelltest
