// The square-wave FSK modulator of the F2F (1 kbaud) and 4 kbaud modems: a "1" bit is one
// cycle of the low tone, a "0" bit two cycles of the high tone, both exactly one bit long.
// Samples are the sign of a phase-continuous sine, full scale (+32767 / -32767).
//
// A waveform is: `leadIn` zero samples, `preamblePairs` pairs "0","1", `preambleOnes` "1"
// bits, then per frame byte a start bit "0", 8 data bits least significant first and a
// stop bit "1", then three "1" bits.
//
// Bit timing carries the fractional sample over from bit to bit: with the carry a before a
// bit, b = a + fs / bitRate, the bit has (int)b samples and leaves the carry b - (int)b.
// With fs / bitRate whole (16 for F2F at 16 kHz, 8 for 4 kbaud at 32 kHz) and the start
// carry 0.01, every bit is exactly fs / bitRate samples. Phase and carry persist from one
// waveform to the next, as on the wire the reader was made for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "sdk/itavo/Bytes.h"

namespace itavo {

struct SquareFskConfig {
    int sampleRate = 0;        // Hz
    int bitRate = 0;           // bit/s
    int toneOne = 0;           // Hz; a "1" is one cycle
    int toneZero = 0;          // Hz; a "0" is two cycles
    double carryStart = 0.01;  // samples; fractional carry before the first bit
    int preamblePairs = 0;     // "0","1" pairs at the head of the preamble
    int preambleOnes = 100;    // "1" bits of the preamble
    int leadIn = 64;           // zero samples before the preamble
    std::size_t capacity = 0;  // samples the playback buffer holds
};

// F2F host side: 16 kHz, 1,000 bit/s, 1,000 Hz / 2,000 Hz, 16 samples a bit, 4 s of buffer.
inline constexpr SquareFskConfig kF2fHostModulation{16000, 1000, 1000, 2000, 0.01, 0, 100, 64, 64000};
// 4 kbaud (both directions): 32 kHz, 4,000 bit/s, 4,000 Hz / 8,000 Hz, 8 samples a bit, 2 s.
inline constexpr SquareFskConfig k4kModulation{32000, 4000, 4000, 8000, 0.01, 0, 100, 64, 64000};

class SquareFskModulator {
  public:
    explicit SquareFskModulator(const SquareFskConfig& config);

    const SquareFskConfig& config() const { return config_; }

    // Renders `frame` into the playback buffer. Returns false, with an empty buffer and
    // phase and carry as they were, when the waveform would not fit the buffer.
    bool GetPlayData(ByteView frame);
    // The waveform of the last GetPlayData (empty after a refusal).
    std::span<const std::int16_t> playbuffer() const { return {playbuffer_.data(), playbuffer_pos_}; }
    std::size_t playbuffer_pos() const { return playbuffer_pos_; }

    // Samples a waveform of `frameBytes` bytes takes when every bit is fs / bitRate samples.
    std::size_t nominalSamples(std::size_t frameBytes) const;

    double phase() const { return phase_; }
    double difference() const { return difference_; }

  private:
    void SetLow();
    void SetOneBit(int bit);
    bool playbufferadd();

    static constexpr int kBitBuffer = 200;  // samples; one bit (or the lead-in) at most

    SquareFskConfig config_;
    double phase_ = 0.0;  // radians, continuous, kept within one turn of 2π
    double difference_;   // fractional-sample carry
    std::int16_t tsamp_[kBitBuffer] = {};
    int tsamplen_ = 0;
    std::vector<std::int16_t> playbuffer_;  // allocated once, `capacity` samples
    std::size_t playbuffer_pos_ = 0;
};

}  // namespace itavo

namespace itavo {

// Turns a command payload (hex text) into a host frame and its waveform: the F2F modem pads
// 248..251-byte payloads, the 4 kbaud modem frames them plainly.
class SquareFskCommandModulator {
  public:
    // Frames longer than this do not fit the frame buffer and are refused.
    static constexpr std::size_t kFrameCapacity = 1000;

    SquareFskCommandModulator(const SquareFskConfig& config, bool padding) : engine_(config), padding_(padding) {}

    // Builds the host frame of `payloadHex`. Returns false (no frame) when it would exceed
    // the frame buffer.
    bool MakeCmd(std::string_view payloadHex);
    const Bytes& cmd1() const { return cmd1_; }

    // MakeCmd, then GetPlayData. Returns the waveform, or nothing when the frame or its
    // waveform does not fit its buffer (the caller reports a send failure).
    std::span<const std::int16_t> GetCmdData(std::string_view payloadHex);

    SquareFskModulator& engine() { return engine_; }
    const SquareFskModulator& engine() const { return engine_; }

  private:
    SquareFskModulator engine_;
    bool padding_;
    Bytes cmd1_;
};

}  // namespace itavo
