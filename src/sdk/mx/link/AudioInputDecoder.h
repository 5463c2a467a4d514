// The reader's frames from the microphone: signed 16-bit samples at 48 kHz cut into bursts by
// the audio modem, each burst demodulated with the line code its lead-in announces (a
// two-frequency code, FSK2, or a Manchester code) into bits, and the bits into checked frames
// (9 bits a byte: 8 data bits, most significant first, and an even-parity bit; a CRC-8/MAXIM
// before the end byte).
//
// Half-waves are runs of samples of one sign. In the FSK2 searches a zero sample ends the run
// and belongs to none; in the Manchester searches it continues the run. A half-wave is strong
// when its peak is beyond ±5000. The lead-in's half-wave length picks the line code:
//
//     class   lengths (samples)   line code   e.g. at 48 kHz
//     0       3 to 8              Manchester  half-bit of 5 samples: 4800 bit/s
//     1       9 to 13             FSK2        10-sample half-waves: a 2400 Hz lead-in
//     2       14 to 21            Manchester
//     3       22 to 28            FSK2        24-sample half-waves: a 1000 Hz lead-in
//
// The start context (where the last lead-in began and its class) is shared by the searches of
// one decoder; the SDK's audio modem uses the process-wide decoder behind the nl_audio_*
// functions, tests make their own.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <span>

#include "sdk/mx/model/Bytes.h"

namespace mx {

using Samples = std::span<const std::int16_t>;

inline constexpr int kNLStrongPeak = 5000;     // a peak beyond ±5000 is strong
inline constexpr int kNLMaxBits = 4000;        // bits kept per decoding run
inline constexpr int kNLResultBytes = 500;     // data bytes of the result record
inline constexpr int kNLMaxFrames = 3;         // frames of the result record
inline constexpr int kNLBurstSamples = 50000;  // samples a burst may hold (about 1.04 s)
inline constexpr int kNLEndWindow = 500;       // samples the end search looks back over
inline constexpr int kNLMaxLeadInHalfWaves = 299;

struct NLStartContext {
    int start = -1;  // sample index where the last lead-in began, -1 for none
    int clazz = -1;  // its half-wave class, -1 for none
};

// What a data-start search learnt from the lead-in: its half-waves' count K and summed length S
// and the widths derived from them.
struct NLDecodeContext {
    int dataStart = -1;
    int sum = 0;    // S, samples
    int count = 0;  // K, half-waves
    // FSK2: the full period P = round(2S / K). Manchester: P = 2S / K (integer division).
    int period = 0;
    // Manchester only: trunc(0.7 S / K), trunc(1.5 S / K), trunc(2.6 S / K) and H = S / K.
    int minWidth = 0;
    int halfBitLimit = 0;
    int longLimit = 0;
    int halfBit = 0;
    int startSign = 0;  // the sign of the half-wave the data starts in (Manchester)
};

// Up to three frames stored one after another in 500 data bytes.
struct NLDecodeResult {
    int frames = 0;
    std::array<int, kNLMaxFrames> offset{};
    std::array<int, kNLMaxFrames> length{};
    std::array<std::uint8_t, kNLResultBytes> data{};

    void clear() { *this = NLDecodeResult{}; }
    int used() const { return frames == 0 ? 0 : offset[frames - 1] + length[frames - 1]; }
    ByteView frame(int i) const {
        return ByteView(data).subspan(static_cast<std::size_t>(offset[i]), static_cast<std::size_t>(length[i]));
    }
};

class NLAudioDecoder {
  public:
    // The decoder behind the nl_audio_* functions (the SDK's audio modem).
    static NLAudioDecoder& shared();

    // The lead-in search over samples[first, end): the index where a lead-in of nine half-waves
    // of one class begins, or -1. Resets the start context, then records the lead-in in it.
    int detectStartBlock(Samples samples, int first, int end);
    // The end search: `end` when the last 500 samples (not below `first`) hold no run of four
    // good half-waves (the signal has ended), -1 while it continues; -1 when end < 1, `end` when
    // end <= first.
    int detectEndBlock(Samples samples, int first, int end);
    // Decodes a collected burst with the line code of the start context's class. Returns the
    // number of frames stored in `result`, or -1 (no class, or an FSK2 burst without a lead-in
    // or a data start).
    int decode(Samples samples, int count, NLDecodeResult& result);
    int fsk2Decode(Samples samples, int count, NLDecodeResult& result);
    int manchesterDecode(Samples samples, int count, NLDecodeResult& result);
    // Where the data begins after a lead-in of class `clazz` (-1: run the lead-in search first
    // and take its class), or -1; fills `ctx`.
    int fsk2DetectStartData(Samples samples, int first, int end, int clazz, NLDecodeContext& ctx);
    int manchesterDetectStartData(Samples samples, int first, int end, NLDecodeContext& ctx);

    NLStartContext startContext() const { return {startIndex_.load(), startClass_.load()}; }
    // Back to no lead-in (the modem's input stop does it).
    void resetStartContext();

  private:
    // The input thread writes the context; the link's stop resets it from another thread.
    std::atomic<int> startIndex_{-1};
    std::atomic<int> startClass_{-1};
};

// Bits (one byte a bit, 0 or 1) to a checked frame appended to `result`. Returns the frame's
// length, or -1: fewer than 59 bits, a parity mismatch, a wrong CRC, or no room left in the
// record (a frame that does not fit is dropped whole). A stream whose first parity bit fails
// is read as inverted: every byte complemented, every parity bit expected inverted.
int nl_audio_decoder_bits2bytes(std::span<const std::uint8_t> bits, int count, NLDecodeResult& result);

// The decoder's functions on the shared decoder.
int nl_audio_decoder_detect_start_block(Samples samples, int first, int end);
int nl_audio_decoder_detect_end_block(Samples samples, int first, int end);
int nl_audio_decoder(Samples samples, int count, NLDecodeResult& result);

}  // namespace mx
