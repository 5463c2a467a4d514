/*
 * Renders frames as continuous-phase Bell-202 audio. SetOneBit writes one bit's samples into a
 * small bit buffer, pbadd appends them to the playback buffer, and GetPlayData drives both over
 * every bit of a frame. If the buffer fills, GetPlayData restores phase and carry. The command
 * modulator builds the MAC-protected host frame from hex and hands it to its own engine.
 */
#include "sdk/itavo/Bell202Modulator.h"

#include "sdk/itavo/Frame.h"
#include "sdk/itavo/FrameBits.h"
#include "sdk/itavo/HexCodec.h"
#include "sdk/itavo/PhaseTurn.h"

#include <cassert>
#include <cmath>

namespace itavo {
namespace {

// The reader protocol's value of 2π for this modem; kept so waveforms match sample for sample.
constexpr double kTwoPi = 6.28318;

}  // namespace

Bell202Modulator::Bell202Modulator(const Bell202Config& config)
    : config_(config), difference_(config.carryStart), playbuffer_(config.capacity) {
    // A bit takes at most sampleRate/1200 + 1 samples, so this keeps every bit inside bitbuffer_.
    assert(config.sampleRate / kBitRate + 2 < kBitBuffer);
}

void Bell202Modulator::SetOneBit(int bit) {
    const double fs = config_.sampleRate;
    const double f = bit ? kMark : kSpace;
    const double a = difference_;
    // At 16 kHz from carry 0: b = 13.333 gives 13 samples and carry 0.333. Next, b = 13.667 gives
    // 13 samples and carry 0.667. Then b = 14.0 gives 14 samples and carry 0.
    const double b = a + fs / 1200.0;
    const int count = static_cast<int>(b);
    difference_ = b - count;
    for (int s = 0; s < count; ++s) {
        // The previous bit already moved the phase a samples past its last sample, so the first
        // sample here is only 1 − a samples further.
        phase_ += kTwoPi * f * (s == 0 ? 1.0 - a : 1.0) / fs;
        bitbuffer_[s] = static_cast<std::int16_t>(static_cast<int>(std::sin(phase_) * 32760.0));
    }
    // Advances the phase through this bit's fractional remainder so the next bit starts in phase.
    phase_ = oneTurn(phase_ + kTwoPi * f * difference_ / fs);
    bblen_ = count;
}

bool Bell202Modulator::pbadd() {
    // Refuses a bit that would overrun the buffer rather than writing part of it.
    if (pbpos_ + static_cast<std::size_t>(bblen_) > playbuffer_.size()) return false;
    for (int i = 0; i < bblen_; ++i) playbuffer_[pbpos_ + i] = bitbuffer_[i];
    pbpos_ += static_cast<std::size_t>(bblen_);
    return true;
}

bool Bell202Modulator::GetPlayData(ByteView frame) {
    const double phaseBefore = phase_;
    const double carryBefore = difference_;
    pbpos_ = 0;
    bool fits = true;
    // Once one bit fails to fit, every later bit is skipped.
    auto bit = [&](int value) {
        if (!fits) return;
        SetOneBit(value);
        fits = pbadd();
    };
    forEachFrameBit(frame, config_.preamblePairs, config_.preambleOnes, bit);
    if (!fits) {
        phase_ = phaseBefore;
        difference_ = carryBefore;
        pbpos_ = 0;
    }
    return fits;
}

bool Bell202CommandModulator::MakeCmd(std::string_view payloadHex) {
    cmd1_.clear();
    // Two hex characters per byte, so 1,026 characters (513 bytes) are refused.
    if (payloadHex.size() / 2 > kPayloadCapacity) return false;
    auto frame = buildBell202HostFrame(hexToBytes(payloadHex), f2f_mackey8());
    if (!frame || frame->size() > kFrameCapacity) return false;
    cmd1_ = std::move(*frame);
    return true;
}

std::span<const std::int16_t> Bell202CommandModulator::GetCmdData(std::string_view payloadHex) {
    // An empty span stands both for a refused command and for a waveform that did not fit.
    if (!MakeCmd(payloadHex) || !engine_.GetPlayData(cmd1_)) return {};
    return engine_.playbuffer();
}

}  // namespace itavo
