// An audio engine that plays nothing: it records the frames the link hands it (heard back
// from each waveform by the emulated reader's ear) and reports a waveform complete when the
// test says so; the headset is plugged while `plugged` is set.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/audio/AudioFormat.h"
#include "platform/core/RunLoop.h"
#include "platform/core/TestLoop.h"
#include "sdk/mx/link/NVAudioCore.h"
#include "sdk/mx/link/NVAudioPort.h"
#include "sim/readers/mx/MxAudioModem.h"
#include "tests/sdk/mx/link/IdleAudioCore.h"

namespace mx::test {

class SilentCore : public IdleAudioCore {
  public:
    void startOutgoingAudio() override { ++outputStarts; }
    bool isDetectedDevice() const override { return plugged.load(); }
    // Decodes the waveform as 8-bit unsigned stereo at 48 kHz into signed 16-bit samples and hears
    // it with a fresh listener, so nothing carries over between waveforms. The count grows by one
    // per call even when no frame is heard.
    void sendCommand(Bytes waveform) override {
        const auto format = platform::audio::AudioFormat::unsigned8(48000, 2, true);
        const auto samples = platform::audio::toSigned16(format, waveform);
        sim::MxPhoneListener ear;
        ear.feed(samples, 2);
        std::lock_guard lock(mutex_);
        for (auto& heard : ear.take()) frames_.push_back(heard.frame);
        ++waveforms_;
    }

    // Returns a copy taken under the lock, so tests can read while the link's threads keep
    // appending.
    std::vector<Bytes> frames() const {
        std::lock_guard lock(mutex_);
        return frames_;
    }
    int waveforms() const {
        std::lock_guard lock(mutex_);
        return waveforms_;
    }
    // Resets only the recorded frames and waveform count; `plugged` and `outputStarts` keep their
    // values.
    void clear() {
        std::lock_guard lock(mutex_);
        frames_.clear();
        waveforms_ = 0;
    }

    // Atomic because tests flip it while the link's plug check reads it on its own thread.
    std::atomic<bool> plugged{true};
    std::atomic<int> outputStarts{0};

  private:
    // Mutable so the const accessors can lock it.
    mutable std::mutex mutex_;
    std::vector<Bytes> frames_;
    int waveforms_ = 0;
};

// Tests lock `mutex` before reading `errors` or `messages`, since the link calls these from its
// own threads.
struct LinkListener : NVDeviceCommunicatorListener {
    void onReceivedError(const ErrorPtr& error) override {
        std::lock_guard lock(mutex);
        errors.push_back(error);
    }
    void onReceivedMessage(const Bytes& message) override {
        std::lock_guard lock(mutex);
        messages.push_back(message);
    }
    std::mutex mutex;
    std::vector<ErrorPtr> errors;
    std::vector<Bytes> messages;
};

// Each callback appends one `Call`, so tests can check how many times the open reported and with
// what.
struct OpenRecord : NVAudioOpenCallback {
    void onOpenCallback(const std::optional<Info>& info, const ErrorPtr& error) override {
        std::lock_guard lock(mutex);
        calls.push_back({info, error});
    }
    struct Call {
        std::optional<Info> info;
        ErrorPtr error;
    };
    std::mutex mutex;
    std::vector<Call> calls;
};

}  // namespace mx::test
