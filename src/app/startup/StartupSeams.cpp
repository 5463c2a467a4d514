#include "app/startup/StartupSeams.h"

#include "platform/log/Log.h"

namespace app {
namespace {

constexpr const char* kLog = "startup";

class LoggingPosManager final : public PosManagerSeam {
  public:
    void posNotification() override { platform::log::info(kLog) << "reader manager: watching the audio route"; }
    void getDevice(const std::optional<std::string>& kinds) override {
        platform::log::info(kLog) << "reader manager: allowed kinds " << kinds.value_or("(none)");
    }
    bool getPluggedType() override { return false; }
};

class LoggingSharing final : public SharingSeam {
  public:
    void registerChannels(const nlohmann::ordered_json& sharing) override {
        platform::log::info(kLog) << "sharing: "
                                  << (sharing.empty() ? "no channels configured"
                                                      : "WeChat, QQ and Sina Weibo channels registered");
    }
};

class LoggingBackend final : public BackendSeam {
  public:
    void registerApp(const std::string& appKey) override {
        platform::log::info(kLog) << "backend service: " << (appKey.empty() ? "no application key" : "registered");
    }
};

class LoggingScreens final : public ScreenSettingsSeam {
  public:
    void enableKeyboardAvoidance() override { platform::log::debug(kLog) << "keyboard avoidance on"; }
    void hideBackButtonTitles() override { platform::log::debug(kLog) << "back-button titles hidden"; }
};

}  // namespace

void StartupSeams::fillDefaults() {
    if (!posManager) posManager = std::make_shared<LoggingPosManager>();
    if (!sharing) sharing = std::make_shared<LoggingSharing>();
    if (!backend) backend = std::make_shared<LoggingBackend>();
    if (!screens) screens = std::make_shared<LoggingScreens>();
}

}  // namespace app
