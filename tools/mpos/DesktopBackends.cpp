/*
 * Reads the camera, photos and opener sections of the configuration into their settings and
 * installs each backend. The text helper sets a field only when its section and key are present,
 * so absent ones keep the settings' defaults. It fails on a wrong type. Installation stops at the
 * first bad field, then at the first backend that fails to install.
 */
#include "tools/mpos/DesktopBackends.h"

#include "platform/device/GstCamera.h"
#include "platform/device/PhotoAlbum.h"
#include "platform/net/UrlOpener.h"
#include "platform/store/Bundle.h"

namespace mpos {

namespace {

// The text `key` of section `name` (`fallback` when either is absent).
bool text(const nlohmann::ordered_json& config, const char* name, const char* key, std::string& out,
          std::string& error) {
    // An absent section or key leaves `out` untouched and is not an error.
    if (!config.contains(name)) return true;
    const auto& section = config[name];
    if (!section.is_object()) {
        error = std::string("the \"") + name + "\" section must be an object";
        return false;
    }
    if (!section.contains(key)) return true;
    if (!section[key].is_string()) {
        error = std::string("the \"") + name + "\" section's " + key + " must be a text";
        return false;
    }
    out = section[key].get<std::string>();
    return true;
}

}  // namespace

bool installDesktopBackends(const nlohmann::ordered_json& config, std::string& error) {
    platform::device::CameraSettings camera;
    platform::device::PhotoSettings photos;
    platform::UrlOpenerSettings opener;
    if (!text(config, "camera", "backend", camera.backend, error) ||
        !text(config, "camera", "pipeline", camera.pipeline, error) ||
        !text(config, "camera", "device", camera.device, error) ||
        !text(config, "photos", "backend", photos.backend, error) ||
        !text(config, "photos", "folder", photos.folder, error) ||
        !text(config, "opener", "backend", opener.backend, error) ||
        !text(config, "opener", "command", opener.command, error))
        return false;
    // The photo folders are named after the application's display name.
    const std::string album = platform::store::Bundle::main().infoString("CFBundleDisplayName");
    // Camera, then photos, then opener; a failure stops the chain and leaves its reason in
    // `error`.
    return platform::device::installCameraBackend(camera, error) &&
           platform::device::installPhotoFolders(photos, album, error) &&
           platform::UrlOpener::shared().configure(opener, error);
}

}  // namespace mpos
