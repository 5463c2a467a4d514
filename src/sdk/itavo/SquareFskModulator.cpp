/*
 * Renders host frames as square-wave FSK audio. SquareFskCommandModulator turns payload hex into a
 * frame, padded or plain, and passes it to its SquareFskModulator. That modulator writes the
 * lead-in and then each bit into a small per-bit buffer and copies each one onto the playback
 * buffer. Phase and fractional carry stay in the modulator across calls. A waveform that does not
 * fit is rolled back, so the next one starts as if the refused one had never been rendered.
 */
#include "sdk/itavo/SquareFskModulator.h"

#include "sdk/itavo/Frame.h"
#include "sdk/itavo/FrameBits.h"
#include "sdk/itavo/HexCodec.h"
#include "sdk/itavo/PhaseTurn.h"

#include <cassert>
#include <cmath>

namespace itavo {
namespace {

// The constant the reader firmware's modulator uses for 2π; kept so that waveforms match
// sample for sample.
constexpr double kTwoPi = 6.2831853;

}  // namespace

SquareFskModulator::SquareFskModulator(const SquareFskConfig& config)
    : config_(config), difference_(config.carryStart), playbuffer_(config.capacity) {
    // One bit takes at most fs / bitRate + 1 samples, which must fit the per-bit buffer, and so
    // must the lead-in.
    assert(config.sampleRate / config.bitRate + 1 < kBitBuffer && config.leadIn <= kBitBuffer);
}

std::size_t SquareFskModulator::nominalSamples(std::size_t frameBytes) const {
    // Counts the preamble, 10 bits per byte and 3 trailing ones. F2F with 10 bytes: 0 + 100 + 100
    // + 3 = 203 bits, times 16 plus the 64 lead-in samples, gives 3312 samples.
    std::size_t bits = 2 * static_cast<std::size_t>(config_.preamblePairs) + config_.preambleOnes + frameBytes * 10 + 3;
    return config_.leadIn + bits * static_cast<std::size_t>(config_.sampleRate / config_.bitRate);
}

void SquareFskModulator::SetLow() {
    for (int i = 0; i < config_.leadIn; ++i) tsamp_[i] = 0;
    tsamplen_ = config_.leadIn;
}

void SquareFskModulator::SetOneBit(int bit) {
    const double fs = config_.sampleRate;
    const double f = bit ? config_.toneOne : config_.toneZero;
    const double a = difference_;
    const double b = a + fs / config_.bitRate;
    const int count = static_cast<int>(b);
    difference_ = b - count;
    for (int s = 0; s < count; ++s) {
        // Together with the carry added after the loop, one bit advances the phase by exactly fs /
        // bitRate sample periods: (1 − a) + (count − 1) + (b − count) = b − a.
        phase_ += kTwoPi * f * (s == 0 ? 1.0 - a : 1.0) / fs;
        int v = static_cast<int>(std::sin(phase_) * 32760.0);
        // Only the sign is kept, and a product that truncates to 0 gives −32767.
        tsamp_[s] = v > 0 ? 32767 : -32767;
    }
    // The remaining carry is added to the phase, and the phase is wrapped into one turn.
    phase_ = oneTurn(phase_ + kTwoPi * f * difference_ / fs);
    tsamplen_ = count;
}

bool SquareFskModulator::playbufferadd() {
    // A bit that does not fit leaves the buffer untouched and reports false.
    if (playbuffer_pos_ + static_cast<std::size_t>(tsamplen_) > playbuffer_.size()) return false;
    for (int i = 0; i < tsamplen_; ++i) playbuffer_[playbuffer_pos_ + i] = tsamp_[i];
    playbuffer_pos_ += static_cast<std::size_t>(tsamplen_);
    return true;
}

bool SquareFskModulator::GetPlayData(ByteView frame) {
    // Phase and carry are saved so that a refused waveform can be undone.
    const double phaseBefore = phase_;
    const double carryBefore = difference_;
    playbuffer_pos_ = 0;
    bool fits = true;
    auto bit = [&](int value) {
        // After the first overflow, the remaining bits are not rendered.
        if (!fits) return;
        SetOneBit(value);
        fits = playbufferadd();
    };
    SetLow();
    fits = playbufferadd();
    forEachFrameBit(frame, config_.preamblePairs, config_.preambleOnes, bit);
    if (!fits) {
        phase_ = phaseBefore;
        difference_ = carryBefore;
        playbuffer_pos_ = 0;
    }
    return fits;
}

}  // namespace itavo

namespace itavo {

bool SquareFskCommandModulator::MakeCmd(std::string_view payloadHex) {
    Bytes payload = hexToBytes(payloadHex);
    auto frame = padding_ ? buildF2fHostFrame(payload) : buildHostFrame(payload);
    // A frame that cannot be built, or that is longer than kFrameCapacity, leaves cmd1_ empty.
    if (!frame || frame->size() > kFrameCapacity) {
        cmd1_.clear();
        return false;
    }
    cmd1_ = std::move(*frame);
    return true;
}

std::span<const std::int16_t> SquareFskCommandModulator::GetCmdData(std::string_view payloadHex) {
    // An empty span means one of the two steps failed. Otherwise the span points into the engine's
    // buffer, which the next call overwrites.
    if (!MakeCmd(payloadHex) || !engine_.GetPlayData(cmd1_)) return {};
    return engine_.playbuffer();
}

}  // namespace itavo
