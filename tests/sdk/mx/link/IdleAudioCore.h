// An MX audio engine that plays and records nothing, for tests, benchmarks and fuzz drivers that
// drive the audio link by hand: a headset is always plugged in and every waveform the link hands
// over is dropped. Subclasses keep or inspect the waveforms by overriding sendCommand().
#pragma once

#include "sdk/mx/link/NVAudioCore.h"

namespace mx::test {

class IdleAudioCore : public NVAudioCore {
  public:
    void initAudioSession() override {}
    void initOutgoingState() override {}
    void initIncomingState() override {}
    void startOutgoingAudio() override {}
    void stopOutgoingAudio() override {}
    void startIncomingAudio() override {}
    void stopIncomingAudio() override {}
    bool isDetectedDevice() const override { return true; }
    void sendCommand(Bytes) override {}
};

}  // namespace mx::test
