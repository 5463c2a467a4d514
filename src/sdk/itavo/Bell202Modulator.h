// The Bell-202 modulator: continuous-phase FSK, mark 1,200 Hz for "1", space 2,200 Hz for
// "0", 1,200 bit/s, a true sine of amplitude 32,760. At 16 kHz a bit is 13.33 samples:
// with the fractional carry bits take 13, 13, 14, 13, 13, 14 … samples (40 per 3 bits).
//
// A waveform is 160 "0","1" pairs and 80 "1" bits of preamble, then per frame byte a start
// bit "0", 8 data bits least significant first and a stop bit "1", then three "1" bits.
// No lead-in of silence. Phase and carry persist from one waveform to the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "sdk/itavo/Bytes.h"
#include "sdk/itavo/CommandMac.h"

namespace itavo {

struct Bell202Config {
    int sampleRate = 16000;        // Hz
    int preamblePairs = 160;       // "0","1" pairs
    int preambleOnes = 80;         // "1" bits after the pairs
    double carryStart = 0.0;       // samples
    std::size_t capacity = 64001;  // samples of the playback buffer (4 s at 16 kHz)
};

class Bell202Modulator {
  public:
    static constexpr int kBitRate = 1200;  // bit/s
    static constexpr int kMark = 1200;     // Hz, "1"
    static constexpr int kSpace = 2200;    // Hz, "0"

    explicit Bell202Modulator(const Bell202Config& config = {});

    const Bell202Config& config() const { return config_; }

    // Renders `frame`. Returns false, with an empty buffer and phase and carry as they were,
    // when the waveform would not fit the buffer.
    bool GetPlayData(ByteView frame);
    std::span<const std::int16_t> playbuffer() const { return {playbuffer_.data(), pbpos_}; }
    std::size_t pbpos() const { return pbpos_; }

    double phase() const { return phase_; }
    double difference() const { return difference_; }

  private:
    void SetOneBit(int bit);
    bool pbadd();

    static constexpr int kBitBuffer = 100;  // samples; one bit at most

    Bell202Config config_;
    double phase_ = 0.0;  // radians, continuous, kept within one turn of 2π
    double difference_;   // fractional-sample carry
    std::int16_t bitbuffer_[kBitBuffer] = {};
    int bblen_ = 0;
    std::vector<std::int16_t> playbuffer_;
    std::size_t pbpos_ = 0;
};

// Bell-202 commands: the host frame with its MAC, rendered at 16 kHz.
class Bell202CommandModulator {
  public:
    static constexpr std::size_t kFrameCapacity = 1000;   // bytes of the frame buffer
    static constexpr std::size_t kPayloadCapacity = 512;  // bytes the payload converter holds

    Bell202CommandModulator() = default;

    // Builds 'M' n+4 payload MAC XOR under the current `f2f_mackey8`. Returns false (no
    // frame) for payloads beyond the converter's 512 bytes or frames beyond 1,000 bytes.
    bool MakeCmd(std::string_view payloadHex);
    const Bytes& cmd1() const { return cmd1_; }

    // MakeCmd, then GetPlayData. Returns the waveform, or nothing when it does not fit.
    std::span<const std::int16_t> GetCmdData(std::string_view payloadHex);

    Bell202Modulator& engine() { return engine_; }

  private:
    Bell202Modulator engine_;
    Bytes cmd1_;
};

}  // namespace itavo
