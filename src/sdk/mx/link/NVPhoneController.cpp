/*
 * Keeps one lazily created controller per process behind a mutex and moves the media volume
 * between the user's level and a target. The raise saves the current volume only while the flag
 * key is unset and then sets that flag; the restore writes the saved value back only while the
 * flag is set and then clears it. A run of raises therefore keeps the first saved volume, and a
 * second restore does nothing.
 */
#include "sdk/mx/link/NVPhoneController.h"

#include <mutex>

#include "platform/audio/AudioSession.h"
#include "platform/device/DeviceInfo.h"
#include "platform/store/UserDefaults.h"

namespace mx {

namespace {

std::mutex gControllerMutex;
std::shared_ptr<NVPhoneController> gController;

}  // namespace

std::shared_ptr<NVPhoneController> NVPhoneController::sharedController() {
    std::lock_guard lock(gControllerMutex);
    // Made on the first call; every later call returns the same object until removeController()
    // takes it away.
    if (!gController) gController = std::make_shared<NVPhoneController>();
    return gController;
}

void NVPhoneController::removeController() {
    std::shared_ptr<NVPhoneController> controller;
    {
        std::lock_guard lock(gControllerMutex);
        // Taken out under the lock but restored outside it, so the defaults and audio session are
        // not touched while the global lock is held; a sharedController() call meanwhile creates a
        // new controller.
        controller.swap(gController);
    }
    if (controller) controller->restorationMobileVolume();
}

std::string NVPhoneController::deviceDescription() { return platform::device::DeviceInfo::machine(); }

NVPhoneController::NVPhoneController() {
    if (deviceDescription() == "iPhone3,1" && platform::device::DeviceInfo::systemVersionNumber() >= 7.0)
        targetVolume_ = 0.75;
}

void NVPhoneController::setMobileVolumeMax() {
    auto& defaults = platform::store::UserDefaults::standard();
    auto& session = platform::audio::AudioSession::shared();
    if (!defaults.boolForKey(kUserSetVolumeKey)) {
        // Stored through a float cast, so the saved volume has float precision.
        defaults.setDouble(static_cast<float>(session.mediaVolume()), kUserDefaultsVolumeKey);
        defaults.setBool(true, kUserSetVolumeKey);
    }
    if (session.mediaVolume() != targetVolume_) session.setMediaVolume(targetVolume_);
}

void NVPhoneController::restorationMobileVolume() {
    auto& defaults = platform::store::UserDefaults::standard();
    if (!defaults.boolForKey(kUserSetVolumeKey)) return;
    // Restores first and only then clears the flag; the Forever variant reads the saved value
    // without checking or clearing the flag.
    restorationMobileVolumeForever();
    defaults.removeObjectForKey(kUserSetVolumeKey);
}

void NVPhoneController::restorationMobileVolumeForever() {
    const double saved = platform::store::UserDefaults::standard().doubleForKey(kUserDefaultsVolumeKey);
    platform::audio::AudioSession::shared().setMediaVolume(static_cast<float>(saved));
}

}  // namespace mx
