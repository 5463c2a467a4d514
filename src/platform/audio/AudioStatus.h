// Failure statuses of the audio layer. 0 is success; a failure is a non-zero code with a
// text saying what was attempted and why it failed.
#pragma once

#include <string>
#include <utility>

namespace platform::audio {

// Codes the layer itself gives. Injected failures (SimulatedJack) carry the test's own code.
inline constexpr int kAudioOk = 0;
inline constexpr int kAudioBadArgument = -50;  // a format, size or buffer the call cannot take
inline constexpr int kAudioNoDevice = -60;     // the device is missing or cannot be opened
inline constexpr int kAudioDeviceBusy = -61;   // another program holds the device
inline constexpr int kAudioIoFailed = -62;     // the device stopped answering or failed a transfer
inline constexpr int kAudioDisposed = -63;     // the queue has been disposed

class [[nodiscard]] AudioStatus {
  public:
    AudioStatus() = default;
    AudioStatus(int code, std::string message) : code_(code), message_(std::move(message)) {}
    static AudioStatus ok() { return {}; }

    bool isOk() const { return code_ == kAudioOk; }
    int code() const { return code_; }
    const std::string& message() const { return message_; }
    // "message (code)", or "ok".
    std::string text() const { return isOk() ? "ok" : message_ + " (" + std::to_string(code_) + ")"; }

  private:
    int code_ = kAudioOk;
    std::string message_;
};

}  // namespace platform::audio
