// The F2F (1 kbaud) demodulator: square-wave FSK at the recorder's 8 kHz, a "1" one cycle
// of 1,000 Hz (two half periods of 4 samples), a "0" two cycles of 2,000 Hz (four of 2).
//
// The twin of the 4 kbaud demodulator with a simpler burst detector: intervals are only
// collected during the burst and converted in one batch at its end, and the frame is the
// first 'm' anywhere in the decoded bytes (noise bytes before it are skipped). One result
// at a time, no queue.
//
// For the reader's side of the jack (an emulator decoding host commands, rendered at
// 16 kHz) the demodulator can take every second sample: the square wave then arrives at
// the same 8 samples a bit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sdk/itavo/Bytes.h"
#include "sdk/itavo/Frame.h"
#include "sdk/itavo/SampleWindow.h"

namespace itavo {

class F2fDemodulator {
  public:
    static constexpr double kThresholdFloor = 1000.0;  // magnitude
    static constexpr int kHistory = 80;
    static constexpr int kMaxBlock = 2048;  // samples after decimation; the recorder sends 1,600
    static constexpr int kMaxIntervals = 16002;
    static constexpr int kMaxBits = 5000;  // bits converted to bytes per burst
    static constexpr int kMaxBytes = 1024;
    static constexpr int kResultSize = 500;

    enum Status { IDLE = 0, START = 1, SINGLE = 2, DELAY1 = 3 };
    enum BurstFlag { SINGLENONE = 0, SINGLESTART = 1, SINGLEEND = 2 };
    enum Decode { WAIT = 0, DECODING = 1, DECODEOK = 2, DECODEERR = 3 };

    // `frameStart`: 'm' for reader answers, 'M' for host commands. `decimation`: 1 for
    // 8 kHz input, 2 for 16 kHz input.
    explicit F2fDemodulator(std::uint8_t frameStart = kAnswerFrameStart, int decimation = 1)
        : frameStart_(frameStart), decimation_(decimation < 1 ? 1 : decimation) {}

    // Stages a block. Returns 0 (refused) when it holds more than 2,048 samples (after
    // decimation), else 1.
    int inputsample(const std::int16_t* samples, int n);
    // Processes the staged block. Returns 2 when a frame passed its check (in `result()`),
    // 3 when one failed, otherwise the decode flag (0 waiting, 1 decoding).
    int getsamples();

    ByteView result() const { return ByteView(f2f_res_, static_cast<std::size_t>(f2f_res_len_)); }
    double threshold() const { return ThredShould_; }
    int decodeFlag() const { return DecodeFlag_; }

  private:
    int decode(int n);
    void decodebyte();
    void convert(int run, int value);
    void getrecdata();

    std::uint8_t frameStart_;
    int decimation_;

    // The window: 80 history samples, the block, then room for a word of positions past it.
    std::int16_t sv_[kHistory + kMaxBlock + 64] = {};
    // magnitudes_[i]: the sum of |sample| over window positions 0 .. i − 1.
    int magnitudes_[kHistory + kMaxBlock + 1] = {};
    // Integer mean of |x| over the `count` window samples ending at `n`.
    int meanMagnitude(int n, int count) const { return (magnitudes_[n + 1] - magnitudes_[n + 1 - count]) / count; }
    StagedBlock<kMaxBlock> staged_;  // the next block (InDataPrepare: `ready`)
    int lastdeclength_ = 0;

    int STATUS_ = IDLE;
    int ITflag_ = SINGLENONE;
    int DecodeFlag_ = WAIT;
    double ThredShould_ = kThresholdFloor;
    int startPoint_ = 0;
    double ZeroPositon_ = 0.0;

    std::int8_t Decodebit_[kMaxIntervals] = {};
    int DecodebitPos_ = 0;
    std::uint8_t decodebyte_res_[kMaxBits] = {};
    int decodebyte_res_len_ = 0;
    std::uint8_t Decodebuffer_[kMaxBytes] = {};
    int bufferlength_ = 0;

    std::uint8_t f2f_res_[kResultSize] = {};
    int f2f_res_len_ = 0;
};

}  // namespace itavo
