// The three audio modems side by side: which rates each direction uses, the process-wide
// instances the audio session works with, and loops that feed a whole recording through a
// demodulator in recorder-sized blocks (for tools, tests and the reader's side of the jack).
//
//             host → reader                   reader → host
//   F2F       16 kHz, 16 samples a bit        8 kHz, 8 samples a bit      1,000 bit/s
//   4 kbaud   32 kHz, 8 samples a bit         32 kHz, 8 samples a bit     4,000 bit/s
//   Bell-202  16 kHz, 13.33 samples a bit     8 kHz, 6.67 samples a bit   1,200 bit/s
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "sdk/itavo/Bell202Demodulator.h"
#include "sdk/itavo/Bell202Modulator.h"
#include "sdk/itavo/Bytes.h"
#include "sdk/itavo/F2fDemodulator.h"
#include "sdk/itavo/FourKDemodulator.h"
#include "sdk/itavo/SquareFskModulator.h"

namespace itavo {

enum class ModemKind { f2f, fourK, bell202 };

// Recorder blocks: 0.2 s of audio.
inline constexpr std::size_t kRecorderBlock8k = 1600;
inline constexpr std::size_t kRecorderBlock32k = 6400;

// The reader's modulators (answers): F2F and Bell-202 at the recorder's 8 kHz. Their
// buffers hold the longest answer the SDK's result buffers take.
inline constexpr SquareFskConfig kF2fReaderModulation{8000, 1000, 1000, 2000, 0.01, 0, 100, 64, 64000};
inline constexpr Bell202Config kBell202ReaderModulation{8000, 160, 80, 0.0, 64001};

// Sample rates of each direction.
int hostSampleRate(ModemKind kind);
int readerSampleRate(ModemKind kind);
std::size_t recorderBlock(int sampleRate);

// The process-wide instances behind the audio session (one modulator and one demodulator
// of each modem). Not re-entrant: the session plays one command at a time and the recorder
// delivers one block at a time.
SquareFskCommandModulator& f2fModulator();
SquareFskCommandModulator& itavo4kModulator();
Bell202CommandModulator& bell202Modulator();
F2fDemodulator& f2fDemodulator();
FourKDemodulator& itavo4kDemodulator();
Bell202Demodulator& bell202Demodulator();

// Feeds `samples` in blocks of `block` samples, taking results as the recorder does, and
// returns the frames that passed their check, in order (each cut after its check byte).
std::vector<Bytes> demodulate(F2fDemodulator& demodulator, std::span<const std::int16_t> samples, std::size_t block);
std::vector<Bytes> demodulate(FourKDemodulator& demodulator, std::span<const std::int16_t> samples, std::size_t block);
std::vector<Bytes> demodulate(Bell202Demodulator& demodulator, std::span<const std::int16_t> samples,
                              std::size_t block);

}  // namespace itavo
