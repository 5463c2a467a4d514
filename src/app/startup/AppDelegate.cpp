/*
 * Runs the launch sequence and handles the two replies it requests. Launch installs the reader
 * keys from the configuration or the SDK defaults and starts the seams. It then sends the
 * agreement and client-update requests with this delegate as their receiver, and replies are
 * routed by request type. The agreement reply fills the session's company fields, keeps configDic_
 * and passes the allowed reader kinds to the reader manager. The update reply chooses between
 * continuing, an optional update and a forced one, posts IsLoginNotification and shows the alert;
 * later_ and updateUrl_ carry that choice to the alert's buttons.
 */
#include "app/startup/AppDelegate.h"

#include <cstdlib>

#include "app/config/AppConfig.h"
#include "app/data/ReplyValue.h"
#include "app/gateway/Request.h"
#include "app/util/Common.h"
#include "app/util/DeviceCategory.h"
#include "platform/device/DeviceInfo.h"
#include "platform/events/LocalNotifications.h"
#include "platform/events/NotificationCenter.h"
#include "platform/log/Log.h"
#include "platform/net/UrlOpener.h"
#include "platform/store/Bundle.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "sdk/dacoria/PinKey.h"
#include "sdk/itavo/CaKeys.h"
#include "sdk/itavo/CommandMac.h"

namespace app {
namespace {

constexpr const char* kLog = "startup";
constexpr int kBadgeAndAlert = 5;

// A function-local static, so the slot exists before any delegate is set; shared() returns null
// until setShared runs.
std::shared_ptr<AppDelegate>& sharedSlot() {
    static std::shared_ptr<AppDelegate> delegate;
    return delegate;
}

// The hook that ends the process; setExitHook with an empty function puts std::exit back.
std::function<void(int)>& exitHook() {
    static std::function<void(int)> hook = [](int status) { std::exit(status); };
    return hook;
}

// A version component: its leading digits as a number (none: 0).
long long componentValue(std::string_view text) {
    // Leading spaces are skipped and digits are read up to the first other character: " 12rc"
    // gives 12, while "" and "x" give 0. Once the value passes 100000000000 further digits are
    // ignored, so a long component cannot overflow.
    long long value = 0;
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value > 100000000000LL ? value : value * 10 + (c - '0');
    }
    return value;
}

// Splits on every dot, so "2..1" gives 2, 0, 1. Trailing zeros are then dropped, keeping at least
// one, so "2.0.0" and "2" both become 2.
std::vector<long long> components(std::string_view version) {
    std::vector<long long> out;
    std::size_t pos = 0;
    while (true) {
        auto dot = version.find('.', pos);
        out.push_back(
            componentValue(version.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos)));
        if (dot == std::string_view::npos) break;
        pos = dot + 1;
    }
    while (out.size() > 1 && out.back() == 0) out.pop_back();
    return out;
}

void postIsLogin(bool forced) {
    platform::events::NotificationCenter::defaultCenter().post(AppDelegate::kIsLoginNotification, forced);
}

}  // namespace

// The constructor is private, so every delegate is owned by a shared_ptr, which shared_from_this
// and weak_from_this need.
std::shared_ptr<AppDelegate> AppDelegate::create(StartupSeams seams) {
    return std::shared_ptr<AppDelegate>(new AppDelegate(std::move(seams)));
}

AppDelegate::AppDelegate(StartupSeams seams) : seams_(std::move(seams)) { seams_.fillDefaults(); }

std::shared_ptr<AppDelegate> AppDelegate::shared() { return sharedSlot(); }

void AppDelegate::setShared(std::shared_ptr<AppDelegate> delegate) { sharedSlot() = std::move(delegate); }

void AppDelegate::setExitHook(std::function<void(int)> hook) {
    exitHook() = hook ? std::move(hook) : [](int status) { std::exit(status); };
}

bool AppDelegate::isNewerVersion(const std::string& announced, const std::string& current) {
    // Vectors compare element by element after trimming. 2.1 is 2,1 against 2,0,6 and wins at the
    // second place. 2.0 against 2 is 2 against 2, so it is not newer. 2.0.1 beats 2 because, with
    // an equal prefix, the longer vector is greater.
    return components(announced) > components(current);
}

bool AppDelegate::didFinishLaunchingWithOptions() {
    auto config = AppConfig::current();
    // The audio reader's command MAC key, before any reader is looked for.
    itavo::setF2fMacKey(config && config->f2fMacKey ? *config->f2fMacKey : itavo::defaultF2fMacKey());
    // The CA public keys its key update loads, likewise.
    auto caKeys = itavo::testCaPublicKeys();
    // Configured keys replace the test keys entry by entry; only the first two are installed
    // below.
    if (config && config->itavoCaKeys)
        for (std::size_t i = 0; i < caKeys.size(); ++i) {
            const auto& key = (*config->itavoCaKeys)[i];
            caKeys[i] = {key.index, key.expiry, itavo::Bytes(key.modulus.begin(), key.modulus.end()), key.exponent};
        }
    itavo::setCaPublicKeys(caKeys[0], caKeys[1]);
    // The Bluetooth reader's PIN key, likewise.
    dacoria::setPinKey(config && config->dacoriaPinKey ? *config->dacoriaPinKey : dacoria::defaultPinKey());
    seams_.screens->enableKeyboardAvoidance();
    seams_.posManager->posNotification();
    seams_.sharing->registerChannels(config ? config->section("sharing") : nlohmann::ordered_json::object());
    std::string backendKey;
    if (config) {
        const auto& backend = config->section("backend");
        // A missing or non-text appKey leaves the key empty, and the empty key is still handed to
        // the backend seam.
        if (auto key = backend.find("appKey"); key != backend.end() && key->is_string()) backendKey = *key;
    }
    seams_.backend->registerApp(backendKey);

    // Both requests take this delegate, so both replies arrive in responseWithDict, where the
    // request type tells them apart.
    auto self = shared_from_this();
    Request::initWithDelegate(self)->userAgreement();
    Request::initWithDelegate(self)->ClientUpdateInstrVersion(Common::getCurrentVersion(), "json");

    platform::ui::Application::shared().setStatusBarStyle(platform::ui::StatusBarStyle::LightContent);
    if (!DeviceCategory::isIOS6()) seams_.screens->hideBackButtonTitles();
    auto& notifications = platform::events::LocalNotifications::shared();
    // The notification API is chosen by system version; both calls get the same type mask.
    if (platform::device::DeviceInfo::systemVersionNumber() >= 8.0)
        notifications.registerUserNotificationSettings(kBadgeAndAlert);
    else
        notifications.registerForRemoteNotificationTypes(kBadgeAndAlert);
    return true;
}

void AppDelegate::responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) {
    // Any reply whose respCode is not "0000" is dropped, so a failed update check never posts
    // IsLoginNotification.
    if (BaseData::textEntry(dict, "respCode") != "0000") return;
    if (requestType == RequestType::kUserAgreement) {
        handleAgreement(dict);
    } else if (requestType == RequestType::kClientUpdate2) {
        if (BaseData::textEntry(dict, "application") == "ClientUpdate2.Rsp") handleClientUpdate2(dict);
    }
}

void AppDelegate::handleAgreement(const nlohmann::ordered_json& dict) {
    // Without agreementInfo the built-in "111101" is used and the session's company fields keep
    // their values; with it, an absent posDevice leaves kinds empty.
    std::optional<std::string> kinds = "111101";
    const Dict* data = replyObject(dict, "data");
    if (const Dict* info = data ? replyObject(*data, "agreementInfo") : nullptr) {
        kinds = BaseData::textEntry(*info, "posDevice");
        auto session = getUserBaseData();
        session->setWebsite(BaseData::textEntry(*info, "website"));
        session->setCustomerService(BaseData::textEntry(*info, "customerService"));
        session->setShortCompary(BaseData::textEntry(*info, "shortCompary"));
        session->setCompany(BaseData::textEntry(*info, "company"));
        session->setEmail(BaseData::textEntry(*info, "email"));
        session->setDownload(BaseData::textEntry(*info, "download"));
        nlohmann::ordered_json config = nlohmann::ordered_json::object();
        for (const char* key : {"website", "customerService", "shortCompary", "company", "client_version"})
            if (auto it = info->find(key); it != info->end()) config[key] = *it;
        // Replaced by every reply that carries agreementInfo, and it holds only those of the
        // listed keys the reply has.
        configDic_ = std::move(config);
    }
    // Only the second-to-last character is checked: a '1' there triggers the extra getDevice call,
    // and empty or one-character kinds skip it.
    if (kinds && kinds->size() >= 2 && (*kinds)[kinds->size() - 2] == '1') seams_.posManager->getDevice("000010");
    // Stored before the plugged check, so a manager that reads kinds from the session sees the new
    // value.
    getUserBaseData()->setDevice(kinds);
    if (seams_.posManager->getPluggedType()) seams_.posManager->getDevice(kinds);

    auto& defaults = platform::store::UserDefaults::standard();
    auto kind = defaults.integerForKey(kDefDeviceTypeKey);
    // 0 and any negative value other than -99 become -99; -99 and positive types are kept.
    if (kind < 1 && kind != kNoDeviceType) {
        defaults.setInteger(kNoDeviceType, kDefDeviceTypeKey);
        // Not saved: the value stays in memory, and the next launch sets the same default again.
        static_cast<void>(defaults.synchronize());
    }
}

void AppDelegate::handleClientUpdate2(const nlohmann::ordered_json& dict) {
    const Dict* data = replyObject(dict, "data");
    const Dict* summary = data ? replyObject(*data, "summary") : nullptr;
    auto version = summary ? BaseData::textEntry(*summary, "version") : std::nullopt;
    // No version, an empty one, or one that is not newer posts a non-forced IsLoginNotification
    // and shows no alert.
    if (!version || version->empty() || !isNewerVersion(*version, Common::getCurrentVersion())) {
        postIsLogin(false);
        return;
    }
    // Cleared first so the Later button of an earlier optional update cannot appear on a forced
    // one.
    later_.reset();
    updateUrl_ = BaseData::textEntry(*summary, "updateUrl");
    // Only "y" forces the update: the alert then has no Later button, and IsLoginNotification
    // carries true.
    if (BaseData::textEntry(*summary, "must") == "y") {
        postIsLogin(true);
    } else {
        later_ = platform::store::localizedString("Later");
        postIsLogin(false);
    }
    versionUrl_ = updateUrl_;

    std::string message = platform::store::localizedString("Update");
    // One line per list entry; a single entry arrives as text, not a list, and adds no line.
    if (const Dict* notes = replyArray(dict, "resultBean"))
        for (const auto& entry : *notes)
            if (auto line = BaseData::textEntry(entry, "updateContent")) message += "\n" + *line;
    showUpdateAlert(message);
}

void AppDelegate::showUpdateAlert(const std::string& message) {
    using namespace platform::ui;
    const std::string title = platform::store::localizedString("NewVersion");
    const std::string confirm = platform::store::localizedString("Confirm");
    if (platform::device::DeviceInfo::systemVersionNumber() >= 8.0) {
        auto alert = AlertController::create(title, message, AlertStyle::Alert);
        // The Later action has no handler; choosing it only closes the alert.
        if (later_) alert->addAction({*later_, AlertActionStyle::Cancel, nullptr});
        std::weak_ptr<AppDelegate> weak = weak_from_this();
        // Confirm opens the update URL and then calls the exit hook. The weak pointer keeps the
        // alert from holding the delegate.
        alert->addAction({confirm, AlertActionStyle::Default, [weak](const AlertAction&) {
                              if (auto self = weak.lock()) self->confirmUpdate(true);
                          }});
        // window_ is preferred over the key window. With neither, or when presenting fails, a
        // warning is logged instead of showing the alert.
        auto window = window_ ? window_ : Application::shared().keyWindow();
        auto root = window ? window->rootViewController() : nullptr;
        if (!root || !root->presentViewController(alert, true)) {
            platform::log::warning(kLog) << "no screen to show the update alert on";
        }
        return;
    }
    // The click handler below treats index 1 as Confirm when Later is set, and index 0 otherwise.
    auto alert = std::make_shared<AlertView>(title, "", weak_from_this(), later_.value_or(""),
                                             std::vector<std::string>{confirm});
    alert->show();
}

void AppDelegate::alertViewClickedButtonAtIndex(platform::ui::AlertView&, int index) {
    // On this path confirming opens the URL but does not call the exit hook.
    if (index == (later_ ? 1 : 0)) confirmUpdate(false);
}

void AppDelegate::confirmUpdate(bool endProcess) {
    // With no updateUrl in the reply nothing opens, but endProcess still calls the exit hook.
    if (updateUrl_) platform::UrlOpener::shared().openURL(*updateUrl_);
    if (endProcess) exitHook()(0);
}

}  // namespace app
