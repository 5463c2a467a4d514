// What the start-up hands to other parts of the application: the reader manager, the sharing
// channels, the backend service and process-wide screen settings. Each seam is a small
// interface. The sharing and backend defaults register with the platform's sharing and
// backend-service clients; the reader-manager and screen defaults only log, so the application
// starts with none of those installed.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace app {

// The reader manager as the start-up uses it.
class PosManagerSeam {
  public:
    virtual ~PosManagerSeam() = default;
    // Starts watching audio-route changes and records whether a reader is plugged in now.
    virtual void posNotification() = 0;
    // Hands over the allowed reader kinds text (0/1 digits; absent when the server gave none).
    virtual void getDevice(const std::optional<std::string>& kinds) = 0;
    // True when a reader was found on the headset jack.
    virtual bool getPluggedType() = 0;
};

// The social-sharing client: Sina Weibo, QQ and WeChat channels plus the service's own key,
// from the configuration's "sharing" section.
class SharingSeam {
  public:
    virtual ~SharingSeam() = default;
    virtual void registerChannels(const nlohmann::ordered_json& sharing) = 0;
};

// The backend-service client, registered with its application key.
class BackendSeam {
  public:
    virtual ~BackendSeam() = default;
    virtual void registerApp(const std::string& appKey) = 0;
};

// Process-wide screen settings the start-up switches on.
class ScreenSettingsSeam {
  public:
    virtual ~ScreenSettingsSeam() = default;
    // Keyboard avoidance for every text field of the application.
    virtual void enableKeyboardAvoidance() = 0;
    // Moves the back-button titles of navigation bars out of sight.
    virtual void hideBackButtonTitles() = 0;
};

struct StartupSeams {
    std::shared_ptr<PosManagerSeam> posManager;
    std::shared_ptr<SharingSeam> sharing;
    std::shared_ptr<BackendSeam> backend;
    std::shared_ptr<ScreenSettingsSeam> screens;

    // Any seam left empty gets its default.
    void fillDefaults();
};

}  // namespace app
