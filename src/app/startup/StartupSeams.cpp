/*
 * Supplies the default start-up seams: fillDefaults puts one into each empty slot and leaves the
 * given ones alone. The sharing and backend defaults register with the platform services using
 * configuration values and log the outcome. The reader and screen defaults only log.
 */
#include "app/startup/StartupSeams.h"

#include <vector>

#include "platform/log/Log.h"
#include "platform/net/BackendService.h"
#include "platform/ui/ShareSheet.h"

namespace app {
namespace {

constexpr const char* kLog = "startup";

class LoggingPosManager final : public PosManagerSeam {
  public:
    void posNotification() override { platform::log::info(kLog) << "reader manager: watching the audio route"; }
    void getDevice(const std::optional<std::string>& kinds) override {
        platform::log::info(kLog) << "reader manager: allowed kinds " << kinds.value_or("(none)");
    }
    // Reports no reader plugged in, so with this seam the agreement reply never makes its second
    // getDevice call.
    bool getPluggedType() override { return false; }
};

// A text setting of `section`; empty when absent or not a text.
std::string setting(const nlohmann::ordered_json& section, const char* key) {
    // A number or an object under the key also gives empty text.
    auto it = section.find(key);
    return it != section.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Registers with the platform's sharing client each channel whose identifiers are all
// configured, then the service's own key; the log names only what was registered.
class SocialSharing final : public SharingSeam {
  public:
    void registerChannels(const nlohmann::ordered_json& sharing) override {
        namespace ui = platform::ui;
        const std::string download = setting(sharing, "downloadPage");
        std::vector<std::string> done;
        // Any empty value skips the channel. With downloadPage unset, neither QQ nor WeChat is
        // registered, even when their ids are set.
        auto add = [&](const char* channel, nlohmann::ordered_json settings) {
            for (const auto& value : settings)
                if (value.get<std::string>().empty()) return;
            ui::SocialShare::registerChannel(channel, settings);
            done.push_back(channel);
        };
        add(ui::SocialShare::kSina, {{"redirectUri", setting(sharing, "weiboRedirectUri")}});
        add(ui::SocialShare::kQQ,
            {{"appId", setting(sharing, "qqAppId")}, {"appKey", setting(sharing, "qqAppKey")}, {"url", download}});
        add(ui::SocialShare::kWechat, {{"appId", setting(sharing, "wechatAppId")},
                                       {"appSecret", setting(sharing, "wechatAppSecret")},
                                       {"url", download}});
        // The service key is set separately: an empty key still leaves the channels registered,
        // and the log notes that there is no service key.
        std::string serviceKey = setting(sharing, "serviceAppKey");
        if (!serviceKey.empty()) ui::SocialShare::setAppKey(serviceKey);
        auto line = platform::log::info(kLog);
        line << "sharing: ";
        if (done.empty()) line << "no channel registered";
        // The prefix is written once before the first name, so two channels log as "channels
        // registered: first, second".
        for (std::size_t i = 0; i < done.size(); ++i) line << (i ? ", " : "channels registered: ") << done[i];
        if (serviceKey.empty()) line << "; no service key";
    }
};

class RegisteredBackend final : public BackendSeam {
  public:
    void registerApp(const std::string& appKey) override {
        // The log follows registerApp's result; a false result is logged as "no application key".
        platform::log::info(kLog) << "backend service: "
                                  << (platform::BackendService::registerApp(appKey) ? "registered"
                                                                                    : "no application key");
    }
};

class LoggingScreens final : public ScreenSettingsSeam {
  public:
    void enableKeyboardAvoidance() override { platform::log::debug(kLog) << "keyboard avoidance on"; }
    void hideBackButtonTitles() override { platform::log::debug(kLog) << "back-button titles hidden"; }
};

}  // namespace

// Only null slots are filled, so seams passed to create keep their own implementations.
void StartupSeams::fillDefaults() {
    if (!posManager) posManager = std::make_shared<LoggingPosManager>();
    if (!sharing) sharing = std::make_shared<SocialSharing>();
    if (!backend) backend = std::make_shared<RegisteredBackend>();
    if (!screens) screens = std::make_shared<LoggingScreens>();
}

}  // namespace app
