// The 4 kbaud demodulator: square-wave FSK at 32 kHz, a "1" one cycle of 4,000 Hz (two
// half periods of 4 samples), a "0" two cycles of 8,000 Hz (four half periods of 2).
//
// Per recorded block: the block is appended to an 80-sample history; a burst detector
// finds the signal, a zero-crossing stage measures half periods (intervals), a run-length
// stage turns runs of short and long intervals into bits as they arrive, and at the end of
// a burst the bits become bytes (start bit, 8 data bits least significant first, stop
// bit), the frame is checked and queued. The recorder takes one queued frame per block.
//
// Every constant and rounding below is the reader protocol's; changing one changes which
// marginal signals decode. Buffers are fixed; nothing is allocated per sample.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sdk/itavo/Bytes.h"
#include "sdk/itavo/Frame.h"
#include "sdk/itavo/SampleWindow.h"

namespace itavo {

class FourKDemodulator {
  public:
    // 32,000 Hz / ((4,000 / 1,000) × 8,000) × 3 = 3 samples: shorter is the 8 kHz tone
    // (2), longer the 4 kHz tone (4); exactly 3 is decided by its neighbours.
    static constexpr int kCriticalPoint = 32000 / ((4000 / 1000) * 8000) * 3;
    // (32,000 / 8,000) / 2 = 2 samples of an ambiguous interval go to the run of ones.
    static constexpr int kHighFPoint = (32000 / 8000) / 2;
    // 32,000 / ((4,000 / 1,000) × 8,000) × 50 = 50 samples: an interval this long ends a burst.
    static constexpr int kEndCriticalPoint = 32000 / ((4000 / 1000) * 8000) * 50;
    static constexpr double kThresholdFloor = 500.0;  // magnitude; detection threshold floor

    static constexpr int kHistory = 80;     // samples kept from the previous block
    static constexpr int kMaxBlock = 8192;  // samples; the recorder sends 6,400 (0.2 s)
    static constexpr int kMaxIntervals = 16002;
    static constexpr int kMaxBits = 16000;
    static constexpr int kMaxBytes = 1024;
    static constexpr int kQueueSize = 1024;  // bytes of queued entries
    static constexpr int kResultSize = 500;  // bytes of the frame handed to the parser

    enum Status { IDLE = 0, START = 1, SINGLE = 2, DELAY1 = 3 };
    enum BurstFlag { SINGLENONE = 0, SINGLESTART = 1, SINGLEEND = 2 };
    enum Decode { WAIT = 0, DECODING = 1, DECODEOK = 2, DECODEERR = 3 };

    // `frameStart` is 'm' for reader answers (the SDK) and 'M' for host commands (the
    // reader's side, as an emulator decodes them).
    explicit FourKDemodulator(std::uint8_t frameStart = kAnswerFrameStart) : frameStart_(frameStart) {}

    // Stages a block. Returns 0 (block refused) when n exceeds 8,192 samples, else 1.
    int inputsample(const std::int16_t* samples, int n);
    // Processes the staged block; may queue frames.
    void getsamples();
    // Takes the oldest queued frame: −1 when none (the threshold returns to its floor),
    // otherwise 2 (frame checked, in `result()`) or 3 (a frame failed its check).
    int GetFskData();

    // The frame of the last take (bytes decoded after its check byte included).
    ByteView result() const { return ByteView(f2f_res_, static_cast<std::size_t>(f2f_res_len_)); }
    int resultState() const { return f2f_res_state_; }

    double threshold() const { return ThredShould_; }
    int decodeFlag() const { return DecodeFlag_; }
    int status() const { return STATUS_; }

  private:
    void detect(int n);
    int scanBurst(int n, int end);
    int skipQuiet(int n, int end) const;
    // Decodes the intervals that have their lookahead (with `wholeChunks`, as many as fill whole
    // chunks of kChunk).
    void decodePending(bool wholeChunks = false);
    void decodebyte(int i);
    void convert(int& run, int value);
    void endOfBurst();
    void discardBurst();
    void getrecdata();
    void queue(std::uint8_t flag, const std::uint8_t* bytes, int count);

    std::uint8_t frameStart_;

    // Window: 80 history samples, then the block at positions 80 .. 80 + n − 1, then room for
    // the burst scan to read a whole word of positions past the block.
    std::int16_t sv_[kHistory + kMaxBlock + 64] = {};
    StagedBlock<kMaxBlock> staged_;  // the next block (its count: inputVolume)
    int lastdeclength_ = 0;

    // Burst detector.
    int STATUS_ = IDLE;
    int flag_ = SINGLENONE;
    double ThredShould_ = kThresholdFloor;
    int startPoint_ = 0;        // window position
    double ZeroPositon_ = 0.0;  // window position of the last crossing
    int delaycount_ = 0;        // loud samples counted in IDLE
    int pzc_ = 0;               // samples since the last crossing in IDLE

    // Intervals (half periods, samples) of the current burst.
    static constexpr int kChunk = 64;  // intervals decoded at a time
    // Room past the end for a whole chunk of intervals to be read.
    std::int8_t Decodebit_[kMaxIntervals + kChunk] = {};
    int DecodebitPos_ = 0;
    int decoded_ = 2;                     // the next interval to decode
    int count_[2] = {};                   // samples of the current runs of short (0) and long (1) intervals
    int countlen_ = 0;                    // bits of the last converted run
    static constexpr int kRunStore = 16;  // bits a run may store in one go
    std::uint8_t outbit_[kMaxBits + kRunStore] = {};
    int outbitpos_ = 0;
    std::uint8_t Decodebuffer_[kMaxBytes] = {};
    int bufferlength_ = 0;
    int DecodeFlag_ = WAIT;

    // Queue entries: length L (2 bytes, big-endian), flag (2 passed, 3 failed), L − 1 bytes.
    std::uint8_t DecodeList_[kQueueSize] = {};
    int DecodeList_len_ = 0;

    std::uint8_t f2f_res_[kResultSize] = {};
    int f2f_res_len_ = 0;
    int f2f_res_state_ = 0;
};

}  // namespace itavo
