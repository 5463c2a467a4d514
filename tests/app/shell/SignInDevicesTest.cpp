// What sign-in asks of the device: fingerprint sign-in, the location fix after sign-in and
// the network watch.
#include "tests/app/shell/ShellFixture.h"

#include "app/shell/MarovellTabBarController.h"
#include "platform/core/Activity.h"
#include "platform/log/Capture.h"
#include "platform/store/Bundle.h"
#include "platform/store/SecretStore.h"
#include "platform/ui/AlertView.h"

namespace shelltest {
namespace {

using platform::device::BiometricSensor;
using platform::device::LocationAuthorization;
using platform::device::LocationSource;

// Helpers for fingerprint and sign-in tests; each test starts on the sign-in screen the fixture
// set up.
class SignInDevices : public ShellTest {
  protected:
    void touchId() {
        ASSERT_TRUE(driver().tap("touchidBtn"));
        // The sensor answers on another thread: wait for the answer, then for what it sends.
        platform::runMainUntil([] { return platform::Activity::busy() == 0; });
        // Settles twice after the sensor's thread is idle, as the comment above says: once for the
        // answer, once for what it sends.
        settle();
        settle();
    }
    // Leaves the sign-in screen on top again, with the password that this sign-in remembered for
    // kMerchant still stored.
    void signInAndReturn() {
        signIn(kMerchant, kPassword);
        settle();
        ASSERT_EQ(driver().presentedChain().size(), 2u);
        app::MarovellTabBarController::getMarovellTabBarController()->gotoLoginViewCtrl();
        settle();
    }
};

// Each case sets the system version, the sensor state and, when non-zero, a scripted outcome. It
// then checks the alert, a log line, the alert's button, and that no UserLogin was sent. The
// old-system case is refused on the version alone, though the sensor is enrolled.
TEST_F(SignInDevices, FingerprintRefusalsShowTheirMessageAndSendNothing) {
    struct Case {
        const char* name;
        const char* systemVersion;
        BiometricSensor::State sensor;
        int outcome;         // scripted result of the check
        const char* shown;   // alert text, "" for none
        const char* logged;  // a log line that must appear
    } cases[] = {
        {"old system", "7.1", BiometricSensor::State::Enrolled, 0, "\n你的设备不支持改功能", ""},
        {"no sensor", "8.0", BiometricSensor::State::NotAvailable, 0, "温馨提示\n你手机还没有设置指纹,去设置手势密码吧",
         "当前的设备不支持指纹识别:设备没有可用的指纹传感器"},
        {"not enrolled", "8.0", BiometricSensor::State::NotEnrolled, 0,
         "温馨提示\n你手机还没有设置指纹,去设置手势密码吧", "当前的设备不支持指纹识别:设备没有录入指纹"},
        {"cancelled", "8.0", BiometricSensor::State::Enrolled, platform::device::kUserCancel, "", "取消指纹验证"},
        {"fallback", "8.0", BiometricSensor::State::Enrolled, platform::device::kUserFallback, "", "输入登陆密码"},
        {"failed", "8.0", BiometricSensor::State::Enrolled, platform::device::kAuthenticationFailed, "",
         "多次验证指纹失败"},
        {"locked out", "8.0", BiometricSensor::State::Enrolled, platform::device::kBiometryLockout, "", "设备被锁了"},
        {"nothing remembered", "8.0", BiometricSensor::State::Enrolled, 0, "\n指纹登录失败,请用密码登录", "指纹正确"},
    };
    auto& d = driver();
    // The account is typed once for all cases. No sign-in has happened, so nothing is remembered,
    // and even the last case, whose check succeeds, fails.
    d.type("accountTextField", kMerchant);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto values = platform::device::DeviceInfo::values();
        values.systemVersion = c.systemVersion;
        // The device values last only for this loop pass, so the next case sets its own system
        // version.
        platform::device::ScopedDeviceValues device(values);
        // Resets the sensor so a scripted outcome or state from the previous case cannot carry
        // into this one.
        BiometricSensor::reset();
        BiometricSensor::setState(c.sensor);
        // An outcome of 0 scripts nothing, so the check succeeds, as the log line of the last case
        // shows.
        if (c.outcome) BiometricSensor::scriptOutcome(c.outcome);
        platform::log::Capture log;
        touchId();
        EXPECT_EQ(d.alertText(), c.shown);
        EXPECT_TRUE(log.contains(c.logged));
        // The two no-fingerprint alerts offer a settings button that opens the system settings
        // URL; the other alerts only have a confirm button.
        if (std::string(c.shown).starts_with("温馨提示")) {
            platform::UrlOpener::shared().reset();
            EXPECT_TRUE(d.tapAlertButton("去设置"));
            d.runFor(std::chrono::seconds(1));
            EXPECT_EQ(platform::UrlOpener::shared().openedURLs(),
                      std::vector<std::string>{platform::UrlOpener::kOpenSettingsURLString});
        } else if (*c.shown) {
            EXPECT_TRUE(d.tapAlertButton("确认"));
        }
        d.runFor(std::chrono::seconds(1));
        EXPECT_TRUE(sent("UserLogin").empty());
    }
    // The prompt handed to the sensor with each check.
    EXPECT_EQ(BiometricSensor::reasons().front(), "请按指纹");
}

// The remembered password belongs to the account that signed in. Another account's fingerprint
// sign-in sends nothing, while the right account signs in and reaches the container.
TEST_F(SignInDevices, FingerprintSendsOnlyThePasswordRememberedForTheTypedAccount) {
    auto& d = driver();
    signInAndReturn();
    BiometricSensor::setState(BiometricSensor::State::Enrolled);

    // Another account: the remembered password is not its own, so nothing is sent.
    addMerchant("13900139000", kPassword);
    d.clear("accountTextField");
    d.type("accountTextField", "13900139000");
    touchId();
    EXPECT_EQ(d.alertText(), "\n指纹登录失败,请用密码登录");
    d.tapAlertButton("确认");
    // Still only the UserLogin from signInAndReturn.
    EXPECT_EQ(sent("UserLogin").size(), 1u);

    // Its own account signs in again, even while a forced update is pending.
    platform::events::NotificationCenter::defaultCenter().post("IsLoginNotification", true);
    d.clear("accountTextField");
    d.type("accountTextField", kMerchant);
    touchId();
    auto logins = sent("UserLogin");
    ASSERT_EQ(logins.size(), 2u);
    EXPECT_EQ(logins.back().request->value("mobileNo"), kMerchant);
    EXPECT_EQ(d.presentedChain().size(), 2u);
    EXPECT_EQ(app::UserBaseData::current()->mobileNo(), kMerchant);
}

// Sign-in starts a location manager with a 10-metre distance filter and moves authorization from
// not determined to when-in-use. Only the first fix delivered fills the session. The first fix's
// values are logged with six decimals, and updates stop after it, so a later fix leaves latitude
// at 31.2.
TEST_F(SignInDevices, LocationFixAfterSignInFillsTheSessionOnce) {
    LocationSource::setAuthorizationStatus(LocationAuthorization::notDetermined);
    signIn(kMerchant, kPassword);
    settle();
    auto login = this->login();
    ASSERT_TRUE(login->locationManager());
    EXPECT_EQ(login->locationManager()->distanceFilter(), 10.0);
    // The person was asked and allowed location use while in use.
    EXPECT_EQ(platform::device::LocationService::authorizationStatus(), LocationAuthorization::whenInUse);

    platform::log::Capture log;
    LocationSource::deliver({{31.2, 121.5, 4.0, 90.0, 1.5}, {31.3, 121.6}});
    settle();
    auto session = app::UserBaseData::current();
    EXPECT_FLOAT_EQ(session->lon(), 121.5f);
    EXPECT_FLOAT_EQ(session->lat(), 31.2f);
    EXPECT_TRUE(log.contains("经度：121.500000,纬度：31.200000,海拔：4.000000,航向：90.000000,行走速度：1.500000"));
    EXPECT_FALSE(login->locationManager()->isUpdating());
    LocationSource::deliver({{40.0, 116.4}});
    settle();
    EXPECT_FLOAT_EQ(session->lat(), 31.2f);
}

// An unknown-location error is only logged. A denied error is logged and opens the settings URL.
// Neither fills the session, so longitude stays 0.
TEST_F(SignInDevices, LocationFailuresLogAndDeniedOpensTheSettings) {
    signIn(kMerchant, kPassword);
    settle();
    platform::log::Capture log;
    LocationSource::deliverError(platform::device::kLocationUnknown);
    settle();
    EXPECT_TRUE(log.contains("无法获取位置信息"));
    EXPECT_TRUE(platform::UrlOpener::shared().openedURLs().empty());
    LocationSource::deliverError(platform::device::kLocationDenied);
    settle();
    EXPECT_TRUE(log.contains("访问被拒绝"));
    EXPECT_EQ(platform::UrlOpener::shared().openedURLs(),
              std::vector<std::string>{platform::UrlOpener::kOpenSettingsURLString});
    EXPECT_EQ(app::UserBaseData::current()->lon(), 0.0f);
}

// The test moves to the mall tab so the alert is shown away from sign-in. Only NotReachable and
// Unknown raise an alert, each closed with its OK button; WWAN and WiFi are only logged. The mall
// screen stays on top throughout.
TEST_F(SignInDevices, LosingTheNetworkOnAnyScreenRaisesTheAlert) {
    struct Case {
        platform::ReachabilityStatus status;
        const char* logged;
        const char* messageKey;  // nullptr: no alert
    } cases[] = {
        {platform::ReachabilityStatus::NotReachable, "未连接", "NoInternetconnection"},
        {platform::ReachabilityStatus::ReachableViaWWAN, "3G网络", nullptr},
        {platform::ReachabilityStatus::Unknown, "未知错误", "UnknownErrorNet"},
        {platform::ReachabilityStatus::ReachableViaWiFi, "无线网络", nullptr},
    };
    auto& d = driver();
    signIn(kMerchant, kPassword);
    settle();
    ASSERT_TRUE(d.tapTitle("商城"));
    settle();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged);
        platform::log::Capture log;
        platform::Reachability::setNetworkStatus(c.status);
        settle();
        EXPECT_TRUE(log.contains(c.logged));
        if (!c.messageKey) {
            EXPECT_FALSE(d.alertView());
            continue;
        }
        // The alert has no title, so its text starts with a newline before the message.
        EXPECT_EQ(d.alertText(), "\n" + platform::store::localizedString(c.messageKey));
        EXPECT_TRUE(d.tapAlertButton(platform::store::localizedString("OK")));
        EXPECT_FALSE(d.alertView());
    }
    EXPECT_EQ(d.topViewController()->className(), "MallViewController");
}

}  // namespace
}  // namespace shelltest
