// The media volume while the audio reader is driven: raised to a target on every output start
// (the reader takes its power from the output), the user's volume saved once in the user
// defaults and put back on restoration.
#pragma once

#include <memory>
#include <string>

namespace mx {

class NVPhoneController {
  public:
    static constexpr const char* kUserSetVolumeKey = "NVAudioCoreUserSetVolumeKey";            // bool
    static constexpr const char* kUserDefaultsVolumeKey = "NVAudioCoreUserDefaultsVolumeKey";  // float

    // The process-wide controller (created on first use).
    static std::shared_ptr<NVPhoneController> sharedController();
    // Restores the volume and forgets the shared controller.
    static void removeController();
    // The hardware model's machine name.
    static std::string deviceDescription();

    NVPhoneController();
    // 0.85; 0.75 on the model "iPhone3,1" from system version 7.0 on.
    double targetVolume() const { return targetVolume_; }

    // Saves the user's volume (once) and raises the volume to the target.
    void setMobileVolumeMax();
    // Puts the saved volume back and forgets that it was saved.
    void restorationMobileVolume();
    void restorationMobileVolumeForever();

  private:
    double targetVolume_ = 0.85;
};

}  // namespace mx
