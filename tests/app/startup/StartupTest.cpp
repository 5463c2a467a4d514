// Start-up against the platform simulator: the agreement reply fills the session and hands
// the allowed reader kinds over; the client-update reply announces a newer client.
#include <gtest/gtest.h>

#include "app/startup/AppDelegate.h"
#include "platform/events/LocalNotifications.h"
#include "platform/events/NotificationCenter.h"
#include "platform/log/Capture.h"
#include "platform/net/BackendService.h"
#include "platform/net/UrlOpener.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/ShareSheet.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTestScope.h"
#include "sdk/dacoria/PinKey.h"
#include "sdk/itavo/CaKeys.h"
#include "sdk/itavo/CommandMac.h"
#include "sdk/itavo/HexCodec.h"
#include "sdk/itavo/Modems.h"
#include "tests/app/gateway/GatewayFixture.h"

namespace gatewaytest {
namespace {

using Json = nlohmann::ordered_json;

// Records what start-up asks of the reader manager: watching counts posNotification calls, handed
// keeps each getDevice argument in order, nullopt included, and plugged is what getPluggedType
// answers.
class FakePosManager : public app::PosManagerSeam {
  public:
    void posNotification() override { ++watching; }
    void getDevice(const std::optional<std::string>& kinds) override { handed.push_back(kinds); }
    bool getPluggedType() override { return plugged; }
    int watching = 0;
    bool plugged = false;
    std::vector<std::optional<std::string>> handed;
};

class Startup : public GatewayTest {
  protected:
    void SetUp() override {
        GatewayTest::SetUp();
        // Each test starts with a plain root view controller, no opened addresses and no scheduled
        // notifications.
        ui_.window()->setRootViewController(std::make_shared<platform::ui::ViewController>());
        platform::UrlOpener::shared().reset();
        platform::events::LocalNotifications::shared().reset();
        // The hook records the exit status instead of ending the process, so forced-update tests
        // can check it.
        app::AppDelegate::setExitHook([this](int status) { exits_.push_back(status); });
        // Each IsLogin notification's object is read as a bool and kept in order; std::any_cast
        // throws if the object holds another type.
        token_ = platform::events::NotificationCenter::defaultCenter().addObserver(
            app::AppDelegate::kIsLoginNotification,
            [this](const platform::events::Notification& n) { isLogin_.push_back(std::any_cast<bool>(n.object)); });
    }
    void TearDown() override {
        // The hook is removed so nothing records into this fixture's vector once the fixture is
        // gone.
        app::AppDelegate::setExitHook(nullptr);
        platform::UrlOpener::shared().reset();
        GatewayTest::TearDown();
    }

    // Launches a delegate and runs until both start-up replies are handled.
    std::shared_ptr<app::AppDelegate> launch() {
        app::StartupSeams seams;
        // The seams carry this fixture's reader manager so its calls are recorded.
        seams.posManager = pos_;
        auto delegate = app::AppDelegate::create(seams);
        EXPECT_TRUE(delegate->didFinishLaunchingWithOptions());
        // Both start-up exchanges must have happened and nothing may be in flight, or a reply
        // could still be handled after launch returns.
        EXPECT_TRUE(platform::runMainUntil(
            [&] { return sim_->exchangeCount() >= 2 && platform::HttpClient::inFlight() == 0; }));
        return delegate;
    }
    // Launches with the simulator's addresses and signing key and the given further sections.
    void launchWith(const Json& sections) {
        Json json = {{"platform", {{"host", "127.0.0.1"}, {"port", sim_->port()}}},
                     {"mall", {{"host", "127.0.0.1"}, {"port", sim_->port()}}},
                     {"signingKey", key_}};
        // update replaces top-level keys, so a given section overrides a default of the same name,
        // and an empty object keeps only the three defaults.
        json.update(sections);
        std::string error;
        auto config = app::AppConfig::fromJson(json, error);
        ASSERT_TRUE(config) << error;
        // Launch reads the installed configuration, so it is installed first.
        app::AppConfig::install(config);
        launch();
    }
    // A configuration with `sections` is refused, and its message names `setting`.
    void expectRefused(const Json& sections, const std::string& setting) {
        // Only validation runs here, so nothing connects to this host and port.
        Json json = {
            {"platform", {{"host", "h"}, {"port", 1}}}, {"mall", {{"host", "h"}, {"port", 1}}}, {"signingKey", key_}};
        json.update(sections);
        std::string error;
        EXPECT_FALSE(app::AppConfig::fromJson(json, error)) << sections;
        // The error must name the refused setting so the test can tell which check failed.
        EXPECT_NE(error.find(setting), std::string::npos) << error;
    }
    void announce(Json summary) {
        // The two notes become the lines of the update alert's message, as
        // OptionalUpdateOffersLater checks.
        summary["notes"] = {"修复已知问题", "提升稳定性"};
        sim_->setClientUpdate(summary);
    }

    platform::ui::testing::UiTestScope ui_;
    std::shared_ptr<FakePosManager> pos_ = std::make_shared<FakePosManager>();
    std::vector<int> exits_;
    std::vector<bool> isLogin_;
    platform::events::ObserverToken token_;
};

TEST_F(Startup, LaunchSendsBothRequestsAndPreparesTheProcess) {
    launch();
    std::set<std::string> operations;
    for (const auto& e : sim_->exchanges()) {
        operations.insert(e.operation);
        // Every exchange must verify against the signing key, and the operations must be exactly
        // the two start-up ones.
        EXPECT_TRUE(e.signatureValid);
    }
    EXPECT_EQ(operations, (std::set<std::string>{"UserAgreement", "ClientUpdate2"}));
    // One version: the update check asks with the version every envelope carries.
    for (const auto& e : sim_->exchanges()) {
        // Both envelopes carry version 2.0.6, and the update request repeats it as instrVersion.
        EXPECT_EQ(*e.request->attribute("version"), "2.0.6") << e.operation;
        if (e.operation == "ClientUpdate2") EXPECT_EQ(e.request->value("instrVersion"), "2.0.6");
    }
    // Launch starts watching the reader once, sets the light status bar and registers notification
    // types, 5 here.
    EXPECT_EQ(pos_->watching, 1);
    EXPECT_EQ(platform::ui::Application::shared().statusBarStyle(), platform::ui::StatusBarStyle::LightContent);
    EXPECT_EQ(platform::events::LocalNotifications::shared().registeredTypes(), 5);
}

TEST_F(Startup, AgreementFillsTheSessionAndHandsOverTheReaderKinds) {
    auto delegate = launch();
    // The session fields and config dictionary come from the simulator's agreement block, and the
    // dictionary holds exactly these five entries.
    auto session = app::AppDelegate::getUserBaseData();
    EXPECT_EQ(session->company(), "示例支付科技有限公司");
    EXPECT_EQ(session->shortCompary(), "示例支付");
    EXPECT_EQ(session->email(), "service@example.com");
    EXPECT_EQ(session->download(), "http://127.0.0.1/download");
    EXPECT_EQ(session->device(), "111111");
    ASSERT_TRUE(delegate->getConfigDic());
    EXPECT_EQ(*delegate->getConfigDic(), (Json{{"website", "http://127.0.0.1/"},
                                               {"customerService", "4000000000"},
                                               {"shortCompary", "示例支付"},
                                               {"company", "示例支付科技有限公司"},
                                               {"client_version", "2.0.6"}}));
    EXPECT_EQ(pos_->handed, (std::vector<std::optional<std::string>>{"000010"}));  // kind-2 flag set, nothing plugged
    // After this launch the stored device kind is -99.
    EXPECT_EQ(platform::store::UserDefaults::standard().integerForKey("defDeviceType"), -99);
}

TEST_F(Startup, AgreementVariants) {
    struct Case {
        const char* name;
        std::optional<Json> info;
        bool plugged;
        std::optional<long long> storedKind;
        std::vector<std::optional<std::string>> handed;
        std::optional<std::string> device;
        long long kindAfter;
    } cases[] = {
        {"no agreement block", std::nullopt, false, std::nullopt, {}, "111101", -99},
        {"block not a dictionary", Json("text"), true, 16, {"111101"}, "111101", 16},
        {"no posDevice", Json{{"company", "C"}}, true, -99, {std::nullopt}, std::nullopt, -99},
        {"kind 2 only, plugged", Json{{"posDevice", "000010"}}, true, 0, {"000010", "000010"}, "000010", -99},
        {"kind 2 not allowed", Json{{"posDevice", "111101"}}, false, -5, {}, "111101", -99},
    };
    // Each case replaces the agreement operation, resets the session and sends the agreement
    // request alone, so only one exchange is awaited.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pos_->handed.clear();
        pos_->plugged = c.plugged;
        auto& defaults = platform::store::UserDefaults::standard();
        // The stored kind is set or removed first because some cases keep it: the text block with
        // 16 stored ends at 16, the plugged kind-2 case with 0 stored ends at -99.
        if (c.storedKind)
            defaults.setInteger(*c.storedKind, "defDeviceType");
        else
            defaults.removeObjectForKey("defDeviceType");
        // The block as the reply carries it (a text block arrives as text).
        sim_->addOperation("UserAgreement",
                           [info = c.info](const sim::Envelope&, sim::Reply& reply, sim::PlatformSim&) {
                               Json data = Json::object();
                               if (info) data["agreementInfo"] = *info;
                               reply.setData(data);
                           });
        app::UserBaseData::setCurrent(std::make_shared<app::UserBaseData>());
        auto before = sim_->exchangeCount();
        // Only the reader manager is given; the other three seams are null.
        auto delegate = app::AppDelegate::create({pos_, nullptr, nullptr, nullptr});
        app::Request::initWithDelegate(delegate)->userAgreement();
        ASSERT_TRUE(platform::runMainUntil(
            [&] { return sim_->exchangeCount() > before && platform::HttpClient::inFlight() == 0; }));
        // Traced from the table: the plugged kind-2 case hands "000010" twice, a missing posDevice
        // hands nullopt once and leaves the device unset, and kind 2 not allowed hands nothing.
        EXPECT_EQ(pos_->handed, c.handed);
        EXPECT_EQ(app::AppDelegate::getUserBaseData()->device(), c.device);
        EXPECT_EQ(defaults.integerForKey("defDeviceType"), c.kindAfter);
        // The config dictionary is set only for an object block, and then the company matches what
        // BaseData::textEntry reads from it.
        bool isBlock = c.info && c.info->is_object();
        EXPECT_EQ(delegate->getConfigDic().has_value(), isBlock);
        if (isBlock) {
            EXPECT_EQ(app::AppDelegate::getUserBaseData()->company(), app::BaseData::textEntry(*c.info, "company"));
        }
    }
}

// A "0096" answer to both start-up requests leaves no config, hands no kind, stores no kind and
// posts no IsLogin notification.
TEST_F(Startup, FailedStartupRepliesChangeNothing) {
    for (const char* op : {"UserAgreement", "ClientUpdate2"})
        sim_->addOperation(
            op, [](const sim::Envelope&, sim::Reply& reply, sim::PlatformSim&) { reply.setCode("0096", "系统繁忙"); });
    auto delegate = launch();
    EXPECT_FALSE(delegate->getConfigDic());
    EXPECT_TRUE(pos_->handed.empty());
    EXPECT_FALSE(platform::store::UserDefaults::standard().objectForKey("defDeviceType"));
    EXPECT_TRUE(isLogin_.empty());
}

TEST_F(Startup, VersionsCompareComponentByComponent) {
    struct Case {
        const char* announced;
        const char* current;
        bool newer;
    } cases[] = {
        {"2.1", "2.0.6", true},   {"2.0.10", "2.0.9", true}, {"2.0.6", "2.0.6", false}, {"2.0", "2.0.0", false},
        {"2.0.0.1", "2.0", true}, {"1.9.9", "2.0", false},   {"", "1.0.0", false},      {"10.0", "9.9.9", true},
        {"2.x", "2.0", false},    {" 3.0", "2.9", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app::AppDelegate::isNewerVersion(c.announced, c.current), c.newer)
            << c.announced << " vs " << c.current;
}

TEST_F(Startup, SameOrOlderVersionPostsNoAndShowsNoAlert) {
    for (const char* version : {"1.0.0", "2.0.6"}) {
        SCOPED_TRACE(version);
        // Even with must "y", an announcement no newer than 2.0.6 posts false and shows no alert.
        announce({{"version", version}, {"updateUrl", "http://127.0.0.1/u"}, {"must", "y"}});
        isLogin_.clear();
        launch();
        EXPECT_EQ(isLogin_, std::vector<bool>{false});
        EXPECT_FALSE(ui_.driver().alert());
    }
}

TEST_F(Startup, OptionalUpdateOffersLater) {
    // Only lowercase "y" forces: "n", "Y" and an absent must all give the two-button alert and
    // post false.
    for (const char* must : std::vector<const char*>{"n", "Y", nullptr}) {
        SCOPED_TRACE(must ? must : "(absent)");
        Json summary = {{"version", "2.0.7"}, {"updateUrl", "http://127.0.0.1/u"}};
        if (must) summary["must"] = must;
        announce(summary);
        isLogin_.clear();
        auto delegate = launch();
        EXPECT_EQ(isLogin_, std::vector<bool>{false});
        auto alert = ui_.driver().alert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), "发现新版本");
        EXPECT_EQ(alert->message(), "更新内容：\n修复已知问题\n提升稳定性");
        ASSERT_EQ(alert->actions().size(), 2u);
        EXPECT_EQ(alert->actions()[0].title, "以后再说");
        EXPECT_EQ(alert->actions()[1].title, "确定");
        // The delegate keeps the announced address, yet choosing later opens nothing and does not
        // exit.
        EXPECT_EQ(delegate->versionUrl(), "http://127.0.0.1/u");
        EXPECT_TRUE(ui_.driver().tapAlertButton("以后再说"));
        EXPECT_TRUE(platform::UrlOpener::shared().openedURLs().empty());
        EXPECT_TRUE(exits_.empty());
    }
}

TEST_F(Startup, ForcedUpdateEndsTheApplicationAfterOpeningTheAddress) {
    announce({{"version", "2.0.7"}, {"updateUrl", "http://127.0.0.1/u"}, {"must", "y"}});
    auto delegate = launch();
    // A forced newer version posts true and offers a single button.
    EXPECT_EQ(isLogin_, std::vector<bool>{true});
    auto alert = ui_.driver().alert();
    ASSERT_TRUE(alert);
    ASSERT_EQ(alert->actions().size(), 1u);
    EXPECT_TRUE(ui_.driver().tapAlertButton("确定"));
    // Opening the address and exiting happen after the tap, so the main loop runs a second before
    // the checks.
    ui_.driver().runFor(std::chrono::seconds(1));
    EXPECT_EQ(platform::UrlOpener::shared().openedURLs(), std::vector<std::string>{"http://127.0.0.1/u"});
    EXPECT_EQ(exits_, std::vector<int>{0});
}

TEST_F(Startup, ForcedUpdateOnAnOlderSystemKeepsRunning) {
    auto device = platform::device::DeviceInfo::values();
    device.systemVersion = "7.1";
    // With system version 7.1 the alert is an alert view and remote notification types are
    // registered; the forced update still opens the address but the hook records no exit.
    platform::device::DeviceInfo::setValues(device);
    announce({{"version", "2.0.7"}, {"updateUrl", "http://127.0.0.1/u"}, {"must", "y"}});
    auto delegate = launch();
    EXPECT_EQ(platform::events::LocalNotifications::shared().remoteNotificationTypes(), 5);
    auto alert = ui_.driver().alertView();
    ASSERT_TRUE(alert);
    ASSERT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "确定");
    alert->dismissWithClickedButtonIndex(0);
    ui_.driver().runFor(std::chrono::seconds(1));
    EXPECT_EQ(platform::UrlOpener::shared().openedURLs(), std::vector<std::string>{"http://127.0.0.1/u"});
    EXPECT_TRUE(exits_.empty());
}

// The audio reader's MAC key is a setting read at start-up: a configured key changes the MAC
// of every Bell-202 command, and without the setting the test key is back.
TEST_F(Startup, ConfiguredReaderMacKeyChangesTheCommandMac) {
    // The same command payload is sent and recomputed below, so only the key can change the MAC.
    const std::string getKsn = "000200030000";
    auto sentMac = [&] {
        EXPECT_FALSE(itavo::bell202Modulator().GetCmdData(getKsn).empty());
        const itavo::Bytes& frame = itavo::bell202Modulator().cmd1();  // 'M' n+4 payload MAC XOR
        // The MAC is the four bytes before the final XOR byte: from end minus 5 up to end minus 1.
        return itavo::Bytes(frame.end() - 5, frame.end() - 1);
    };
    auto macUnder = [&](const itavo::DesKey& key) {
        const itavo::Bytes payload = itavo::hexToBytes(getKsn);
        unsigned char mac[4];
        // macUnder recomputes js_calmac over the payload bytes with the given 8-byte key.
        itavo::js_calmac(payload.data(), static_cast<int>(payload.size()), mac, key.data());
        return itavo::Bytes(mac, mac + 4);
    };

    launchWith({{"itavo", {{"f2f_mackey8", "0123456789ABCDEF"}}}});
    // A 16-hex-digit key is read as 8 bytes, 0x01 through 0xEF here, and must give a MAC other
    // than the default key's.
    EXPECT_EQ(sentMac(), macUnder({0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}));
    EXPECT_NE(sentMac(), macUnder(itavo::defaultF2fMacKey()));
    launchWith({{"itavo", {{"f2f_mackey8", "SECRET-8"}}}});
    // An 8-character text that is not hex is taken as its 8 ASCII bytes.
    EXPECT_EQ(sentMac(), macUnder({'S', 'E', 'C', 'R', 'E', 'T', '-', '8'}));
    launchWith(Json::object());
    // Without the section the default key is back, so a key does not linger from the previous
    // launch.
    EXPECT_EQ(sentMac(), macUnder(itavo::defaultF2fMacKey()));

    // Refused: 5 characters, 15 hex digits, 16 characters with a non-hex g, and a number.
    for (const Json& bad : {Json("SHORT"), Json("0123456789abcde"), Json("0123456789abcdeg"), Json(1234567)})
        expectRefused({{"itavo", {{"f2f_mackey8", bad}}}}, "f2f_mackey8");
}

// The Bluetooth reader's PIN key is a setting read at start-up, as the MAC key is.
TEST_F(Startup, ConfiguredReaderPinKeyIsInstalled) {
    launchWith({{"dacoria", {{"pinKey", "00112233445566778899AABBCCDDEEFF"}}}});
    // 32 hex digits are installed as given; without the setting the default PIN key returns.
    EXPECT_EQ(dacoria::pinKey(), "00112233445566778899AABBCCDDEEFF");
    launchWith(Json::object());
    EXPECT_EQ(dacoria::pinKey(), dacoria::defaultPinKey());

    // Refused: 4 digits, 31 digits followed by G, and a number.
    for (const Json& bad : {Json("0011"), Json(std::string(31, '0') + "G"), Json(12)})
        expectRefused({{"dacoria", {{"pinKey", bad}}}}, "dacoria.pinKey");
}

// The CA public keys the audio reader's key update loads are a setting read at start-up; without
// it the generated test keys are back.
TEST_F(Startup, ConfiguredReaderCaKeysAreInstalled) {
    auto entry = [](const std::string& index, const std::string& expiry, const std::string& modulus,
                    const std::string& exponent) {
        return Json{{"index", index}, {"expiry", expiry}, {"modulus", modulus}, {"exponent", exponent}};
    };
    // m248 is 496 hex digits, 248 bytes; m128 is 256 hex digits, 128 bytes.
    const std::string m248 = "C1" + std::string(492, 'A') + "01", m128 = "B7" + std::string(252, '5') + "03";
    launchWith({{"itavo", {{"caKeys", {entry("09", "20301231", m248, "03"), entry("0a", "20291130", m128, "03")}}}}});
    auto pages = itavo::caKeyPages();
    EXPECT_EQ(pages[0], itavo::caKeyPage({0x09, "20301231", itavo::hexToBytes(m248), 0x03}));
    // The lowercase index "0a" is installed as 0x0A.
    EXPECT_EQ(pages[1], itavo::caKeyPage({0x0A, "20291130", itavo::hexToBytes(m128), 0x03}));
    // The prefix pins the first page's layout exactly; the expiry 20301231 sits inside it.
    EXPECT_EQ(pages[0].substr(0, 44), "319f0605a0000003339f220109df050420301231df06");
    EXPECT_NE(pages[0].find("df0281f8"), std::string::npos);
    launchWith(Json::object());
    const auto test = itavo::testCaPublicKeys();
    // Without the setting both pages come from testCaPublicKeys.
    EXPECT_EQ(itavo::caKeyPages(), (std::array{itavo::caKeyPage(test[0]), itavo::caKeyPage(test[1])}));

    const Json good = entry("03", "20241231", m128, "03");
    // Refused: not an array, one or three entries, a one-digit index, a dashed expiry, an empty or
    // non-hex modulus, a modulus one byte longer than m248, exponent 010001, and an entry with no
    // exponent.
    for (const Json& bad : {Json("keys"), Json::array({good}), Json::array({good, good, good}),
                            Json::array({good, entry("3", "20241231", m128, "03")}),
                            Json::array({good, entry("03", "2024-1231", m128, "03")}),
                            Json::array({good, entry("03", "20241231", "", "03")}),
                            Json::array({good, entry("03", "20241231", "0g", "03")}),
                            Json::array({good, entry("03", "20241231", m248 + "00", "03")}),
                            Json::array({good, entry("03", "20241231", m128, "010001")}),
                            Json::array({good, Json{{"index", "03"}, {"expiry", "20241231"}, {"modulus", m128}}})})
        expectRefused({{"itavo", {{"caKeys", bad}}}}, "itavo.caKeys");
}

// Start-up registers the sharing channels and the backend service with their clients, and its
// log names only what it registered: a channel missing an identifier is left out.
TEST_F(Startup, RegistersTheSharingChannelsAndTheBackendService) {
    auto launchSharing = [&](const Json& sharing, const Json& backend) {
        // Both registries are reset before each launch so the previous block's registrations do
        // not carry over.
        platform::ui::SocialShare::reset();
        platform::BackendService::reset();
        launchWith({{"sharing", sharing}, {"backend", backend}});
    };
    const Json sharing = {{"weiboRedirectUri", "http://127.0.0.1/share/callback"},
                          {"qqAppId", "1000000001"},
                          {"qqAppKey", "Qk7iQp8iI7zB3yLz"},
                          {"wechatAppId", "wx0123456789abcdef"},
                          {"wechatAppSecret", "00112233445566778899aabbccddeeff"},
                          {"serviceAppKey", "0123456789abcdef01234567"},
                          {"downloadPage", "http://127.0.0.1/download"}};
    {
        platform::log::Capture log;
        launchSharing(sharing, {{"appKey", "fedcba9876543210fedcba9876543210"}});
        // All three channels register, and qq and wechat take downloadPage as their url.
        EXPECT_EQ(
            platform::ui::SocialShare::registeredChannels(),
            (Json{
                {"sina", {{"redirectUri", "http://127.0.0.1/share/callback"}}},
                {"qq", {{"appId", "1000000001"}, {"appKey", "Qk7iQp8iI7zB3yLz"}, {"url", "http://127.0.0.1/download"}}},
                {"wechat",
                 {{"appId", "wx0123456789abcdef"},
                  {"appSecret", "00112233445566778899aabbccddeeff"},
                  {"url", "http://127.0.0.1/download"}}}}));
        EXPECT_EQ(platform::ui::SocialShare::appKey(), "0123456789abcdef01234567");
        EXPECT_EQ(platform::BackendService::applicationKey(), "fedcba9876543210fedcba9876543210");
        EXPECT_TRUE(log.contains("sharing: channels registered: sina, qq, wechat"));
        EXPECT_TRUE(log.contains("backend service: registered"));
        // No identifier, key or secret reaches the log.
        for (const char* secret : {"Qk7iQp8iI7zB3yLz", "00112233445566778899aabbccddeeff", "fedcba98765432"})
            EXPECT_FALSE(log.contains(secret)) << secret;
    }
    {
        platform::log::Capture log;
        Json partial = sharing;
        partial.erase("wechatAppSecret");
        partial.erase("serviceAppKey");
        // Without its secret wechat is left out, without serviceAppKey the share key is empty, and
        // an empty backend section sets no application key; the log names each.
        launchSharing(partial, Json::object());
        auto channels = platform::ui::SocialShare::registeredChannels();
        EXPECT_TRUE(channels.contains("sina") && channels.contains("qq"));
        EXPECT_FALSE(channels.contains("wechat"));
        EXPECT_EQ(platform::ui::SocialShare::appKey(), "");
        EXPECT_FALSE(platform::BackendService::applicationKey());
        EXPECT_TRUE(log.contains("sharing: channels registered: sina, qq; no service key"));
        EXPECT_TRUE(log.contains("backend service: no application key"));
    }
    {
        platform::log::Capture log;
        // An empty sharing section registers nothing, and the log must not claim any channel.
        launchSharing(Json::object(), Json::object());
        EXPECT_TRUE(platform::ui::SocialShare::registeredChannels().empty());
        EXPECT_TRUE(log.contains("sharing: no channel registered"));
        EXPECT_FALSE(log.contains("channels registered"));
    }
    // The backend registration is reset so its key does not remain for later tests.
    platform::BackendService::reset();
}

}  // namespace
}  // namespace gatewaytest
