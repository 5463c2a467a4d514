// The application delegate: prepares the process once per launch (keyboard avoidance, the
// reader manager's route watch, sharing and backend registration, the agreement and
// client-update requests, status bar, navigation bars, notification permission) and handles
// the two replies: the agreement fills the session's company fields and hands the allowed
// reader kinds to the reader manager; a newer client is announced with the update alert and
// "IsLoginNotification" tells the sign-in screen whether the update is forced.
// Main thread only; one per process.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/data/UserBaseData.h"
#include "app/gateway/ResponseData.h"
#include "app/startup/StartupSeams.h"
#include "platform/ui/AlertView.h"

namespace platform::ui {
class Window;
}

namespace app {

class AppDelegate : public ResponseData,
                    public platform::ui::AlertViewDelegate,
                    public std::enable_shared_from_this<AppDelegate> {
  public:
    static constexpr const char* kIsLoginNotification = "IsLoginNotification";
    static constexpr const char* kDefDeviceTypeKey = "defDeviceType";
    static constexpr long long kNoDeviceType = -99;

    static std::shared_ptr<AppDelegate> create(StartupSeams seams = {});
    // The application's delegate, once the entry has made one.
    static std::shared_ptr<AppDelegate> shared();
    static void setShared(std::shared_ptr<AppDelegate> delegate);

    // The session record, reached from every part of the application.
    static std::shared_ptr<UserBaseData> getUserBaseData() { return UserBaseData::current(); }
    static void setUserBaseData(std::shared_ptr<UserBaseData> record) { UserBaseData::setCurrent(std::move(record)); }

    // Ends the process after the forced update's alert; tests replace it. Default: std::exit.
    static void setExitHook(std::function<void(int)> hook);

    // The launch steps; returns true.
    bool didFinishLaunchingWithOptions();

    // Handles the agreement (3) and client-update (40) replies; ignores every other code.
    void responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) override;
    void handleClientUpdate2(const nlohmann::ordered_json& dict);
    // The update alert's button on systems before 8.0.
    void alertViewClickedButtonAtIndex(platform::ui::AlertView& alert, int index) override;

    // Portrait only (mask value 2).
    int supportedInterfaceOrientationsForWindow() const { return 2; }
    // Keyboards of other vendors are never offered.
    bool shouldAllowExtensionPointIdentifier(const std::string&) const { return false; }

    // Entries "website", "customerService", "shortCompary", "company", "client_version" of
    // the first successful agreement reply; nothing before it.
    const std::optional<nlohmann::ordered_json>& getConfigDic() const { return configDic_; }
    const std::optional<std::string>& versionUrl() const { return versionUrl_; }

    const std::shared_ptr<platform::ui::Window>& window() const { return window_; }
    void setWindow(std::shared_ptr<platform::ui::Window> window) { window_ = std::move(window); }

    // True when `announced` is a newer version than `current`: dot-separated components
    // compared one by one as numbers (2.1 is newer than 2.0.6; missing components count 0).
    static bool isNewerVersion(const std::string& announced, const std::string& current);

  private:
    explicit AppDelegate(StartupSeams seams);
    void handleAgreement(const nlohmann::ordered_json& dict);
    void showUpdateAlert(const std::string& message);
    void confirmUpdate(bool endProcess);

    StartupSeams seams_;
    std::shared_ptr<platform::ui::Window> window_;
    std::optional<nlohmann::ordered_json> configDic_;
    std::optional<std::string> versionUrl_;
    std::optional<std::string> updateUrl_;
    std::optional<std::string> later_;
};

}  // namespace app
