// The audio backend over ALSA: the audio queues play to and record from a real sound
// device, such as a Linux machine's headset jack. The device is opened when a queue is
// created and closed when it is disposed; every transfer waits at most a bounded time, so
// a missing, busy or stalled device is a status, never a hang. The route is
// "HeadsetInOut": whoever configures this backend has a reader on that device.
#pragma once

#include <memory>
#include <string>

#include "platform/audio/AudioBackend.h"

namespace platform::audio {

class AlsaBackend final : public AudioBackend {
  public:
    struct Options {
        std::string device = "default";  // ALSA PCM name, for both directions
        std::string configFile;          // an ALSA configuration to use instead of the system's
        double cushionSeconds = 0.05;    // silence written ahead of each burst, against underruns
        int ioTimeoutMs = 2000;          // longest wait for the device to take or give audio
    };

    // Checks that the device opens both ways, then makes the backend. On failure `out`
    // stays empty and the status names the device and the reason.
    static AudioStatus open(const Options& options, std::shared_ptr<AudioBackend>& out);
    ~AlsaBackend() override;

    std::string name() const override { return "alsa"; }
    std::string routeName() const override { return "HeadsetInOut"; }
    AudioStatus openOutput(const AudioFormat& format, std::unique_ptr<OutputStream>& out) override;
    AudioStatus openInput(const AudioFormat& format, std::unique_ptr<InputStream>& out) override;

    struct Config;  // the loaded configuration, shared with the open streams

  private:
    AlsaBackend(Options options, std::shared_ptr<Config> config);
    Options options_;
    std::shared_ptr<Config> config_;
};

}  // namespace platform::audio
