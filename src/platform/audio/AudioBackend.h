// What sits behind the audio session and the audio queues: the simulated jack (the default)
// or a real sound device (ALSA). A backend names the current audio route, opens the device
// end of each queue, and may refuse any operation with a status on demand (fault knobs).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "platform/audio/AudioFormat.h"
#include "platform/audio/AudioStatus.h"
#include "platform/core/Clock.h"

namespace platform::audio {

// Operations a backend can be asked to fail (see SimulatedJack::failNext).
enum class AudioOperation {
    initializeSession,
    setCategory,
    setActive,
    setProperty,
    readInputChannels,
    newOutputQueue,
    newInputQueue,
    allocateBuffer,
    enqueueBuffer,
    startQueue,
};
const char* operationName(AudioOperation op);

// The device end of one output queue. Called in order on the queue's own thread.
class OutputStream {
  public:
    virtual ~OutputStream() = default;
    // `bytes` (whole frames of the queue's format) start sounding at `at`.
    virtual AudioStatus play(std::span<const std::uint8_t> bytes, Instant at) = 0;
    // Nothing plays from `at` on (the queue stopped, paused or ran dry).
    virtual void silence(Instant at) {}
};

// The device end of one input queue. Called in order on the queue's own thread.
class InputStream {
  public:
    virtual ~InputStream() = default;
    // Fills `out` (whole frames of the queue's format) with what the input heard from `at` on.
    virtual AudioStatus record(std::span<std::uint8_t> out, Instant at) = 0;
};

// Why the audio route changed (the value of the route-change notification's reason).
enum class RouteChangeReason : int {
    newDeviceAvailable = 1,    // a device was plugged
    oldDeviceUnavailable = 2,  // the device that was in use went away
    categoryChange = 3,
};

class AudioBackend {
  public:
    virtual ~AudioBackend() = default;

    virtual std::string name() const = 0;
    // The current route, e.g. "HeadsetInOut" while a headset with a microphone is plugged.
    virtual std::string routeName() const = 0;
    // Channels of the hardware input.
    virtual int inputChannelCount() const { return 1; }
    // The status an operation fails with right now; ok when it may go ahead.
    virtual AudioStatus failure(AudioOperation op) { return {}; }

    // Opens the device end of a queue of `format`. On failure `out` stays empty.
    virtual AudioStatus openOutput(const AudioFormat& format, std::unique_ptr<OutputStream>& out) = 0;
    virtual AudioStatus openInput(const AudioFormat& format, std::unique_ptr<InputStream>& out) = 0;

    // Route changes and interruptions as they happen, from any thread. The audio session
    // installs one of each; an empty function removes it.
    using RouteObserver = std::function<void(RouteChangeReason)>;
    using InterruptionObserver = std::function<void(bool began)>;
    virtual void setObservers(RouteObserver route, InterruptionObserver interruption) {}
};

// The backend in use: the simulated jack until another one is installed.
std::shared_ptr<AudioBackend> currentBackend();
void installBackend(std::shared_ptr<AudioBackend> backend);

// Settings of the "audio" section of the configuration: "backend" is "simulated" (the
// default) or "alsa"; "device" names the ALSA device ("default" when empty); "config" an
// ALSA configuration file to load instead of the system's (tests).
struct BackendSettings {
    std::string backend = "simulated";
    std::string device;
    std::string configFile;
};
// Makes and installs the backend the settings name. On failure nothing changes and the
// status says why (an unknown backend, or an ALSA device that cannot be opened).
AudioStatus installBackend(const BackendSettings& settings);

}  // namespace platform::audio
