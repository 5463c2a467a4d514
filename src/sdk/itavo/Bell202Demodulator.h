// The Bell-202 demodulator at the recorder's 8 kHz: a delay-and-multiply discriminator.
//
// With a delay of 4 samples (0.5 ms) the product x[n]·x[n−4] of a tone of f Hz has the
// mean (A²/2)·cos(2π·f·0.5 ms): cos(216°) = −0.81 for the 1,200 Hz mark and cos(396°) =
// +0.81 for the 2,200 Hz space, so after a five-tap low-pass (gain 0.70 at DC) a mark is
// about −3·10⁸ and a space +3·10⁸ at full scale. Samples at or below the decision level
// are "1". A squelch of 200,000 on the filtered value detects the burst; the decision
// level is the mean of the preamble, whose alternating bits populate both sides.
//
// Per-sample bits become 1,200 bit/s bits by run length (a run of r samples is
// (r·1,200 + 4,000) div 8,000 bits), bits become bytes (start, 8 data bits least
// significant first, stop), and the first 'm' in the bytes starts the frame.
//
// For the reader's side (host commands at 16 kHz) it can take every second sample.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sdk/itavo/Bytes.h"
#include "sdk/itavo/Frame.h"
#include "sdk/itavo/SampleWindow.h"

namespace itavo {

class Bell202Demodulator {
  public:
    static constexpr int kSampleFrequency = 8000;   // Hz
    static constexpr int kSampleDelay = 4;          // samples of the discriminator's delay
    static constexpr double kThreshold = 200000.0;  // squelch on |filtered product|
    static constexpr int kHistory = 80;
    static constexpr int kMaxBlock = 2048;  // samples after decimation; the recorder sends 1,600
    static constexpr int kMaxSampleBits = 35002;
    static constexpr int kMaxBits = 5000;
    static constexpr int kMaxBytes = 500;

    // Detector states, named as the 4 kbaud detector's: LEVEL is the level measurement that
    // only this modem has, between confirming the burst and receiving it.
    enum Status { IDLE = 0, START = 1, SINGLE = 2, DELAY1 = 3, LEVEL = 4 };
    enum BurstFlag { SINGLENONE = 0, SINGLESTART = 1, SINGLEEND = 2 };
    enum Decode { WAIT = 0, DECODING = 1, DECODEOK = 2, DECODEERR = 3 };

    explicit Bell202Demodulator(std::uint8_t frameStart = kAnswerFrameStart, int decimation = 1)
        : frameStart_(frameStart), decimation_(decimation < 1 ? 1 : decimation) {}

    // Stages a block. Returns 0 (refused) beyond 2,048 samples (after decimation), else 1.
    int inputsample(const std::int16_t* samples, int n);
    // Processes the staged block and returns the decode flag (`Decode`): WAIT, DECODING, DECODEOK
    // when a frame passed its check (take it with GetFskData), DECODEERR when one failed.
    int getsamples();
    // The checked frame when the flag is DECODEOK, else nothing; either way the flag returns
    // to WAIT.
    ByteView GetFskData();
    int GetFskDataLen() const { return fskDataLen_; }

    Decode decodeFlag() const { return DecodeFlag_; }
    Status status() const { return STATUS_; }
    int average() const { return average_; }

  private:
    static int lowPass(const std::int32_t* m, int n);
    int decode(int n);
    double meanAbsFiltered(int n, int count) const;
    void decodebyte();
    void emit(int run, int value);
    void getrecdata();
    bool CheckDocode();

    std::uint8_t frameStart_;
    int decimation_;

    // Window-aligned: samples, products and filtered values, 80 history entries each.
    std::int16_t sv_[kHistory + kMaxBlock] = {};
    std::int32_t MMult_[kHistory + kMaxBlock] = {};
    std::int32_t filter_[kHistory + kMaxBlock] = {};
    StagedBlock<kMaxBlock> staged_;  // the next block (InDataPrepare: `ready`)
    int lastdeclength_ = 0;

    Status STATUS_ = IDLE;
    BurstFlag flag_ = SINGLENONE;  // SINGLESTART while receiving, SINGLEEND when the burst ended
    int startPoint_ = 0;
    int average_ = 0;  // decision level

    std::uint8_t Decodebit_[kMaxSampleBits] = {};
    int DecodebitPos_ = 0;
    std::uint8_t outbyte_[kMaxBits] = {};
    int outbyte_len_ = 0;
    std::uint8_t fskData_[kMaxBytes] = {};
    int fskDataLen_ = 0;
    Decode DecodeFlag_ = WAIT;
    int DecodeResult_ = 0;  // offset of the frame in fskData_
};

}  // namespace itavo
