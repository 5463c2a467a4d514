// The emulated reader's own modems: it hears the phone's commands and answers with the
// line codes of the reader's side of the jack. Written from the reader's side (the phone's
// demodulators are never used here), so a fault on either side shows up in a round trip.
//
//   square FSK (F2F, 4 kbaud)  a "1" is one square cycle, a "0" two; 8 samples a bit at the
//                              rate the receiver works at: F2F at 8 kHz (1,000 bit/s), 4 kbaud
//                              at 32 kHz (4,000 bit/s)
//   Bell-202                   continuous-phase FSK, 1,200 Hz for "1", 2,200 Hz for "0",
//                              1,200 bit/s, received and sent at 8 kHz (6.67 samples a bit)
//
// Bytes travel as a start bit "0", 8 data bits least significant first and a stop bit "1";
// the line idles at "1".
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace sim::itavo {

using Bytes = std::vector<std::uint8_t>;

enum class Modem { f2f, fourK, bell202 };
const char* modemName(Modem modem);

// The rate the reader sends at and decodes at: 32 kHz for 4 kbaud, 8 kHz for the others.
double readerRate(Modem modem);

// Halves the sample rate (16 kHz commands to 8 kHz): each output sample is the mean of two
// input samples, a low-pass with its first zero at the output's Nyquist frequency.
std::vector<std::int16_t> halveRate(std::span<const std::int16_t> samples);

// Decodes the bytes of a square-FSK burst at 8 samples a bit. Zero crossings are taken
// with hysteresis about the burst's mean (so a DC offset and small noise do not add
// crossings), half periods longer than 3 samples (the nominal 4) are "1" runs and shorter
// ones (the nominal 2) "0" runs, and a run of d samples is d / 8 bits, rounded.
Bytes decodeSquareFsk(std::span<const std::int16_t> burst);

// Decodes the bytes of a Bell-202 burst at 8 kHz: each tone's energy over one bit (7
// samples) from a quadrature correlator decides the bit, and a bit clock (a 32-bit phase
// accumulator stepping 1,200/8,000 of a turn a sample, pulled toward each transition)
// samples it in the middle of the bit.
Bytes decodeBell202(std::span<const std::int16_t> burst);

// The bit stream of a burst: `preamblePairs` "0","1" pairs, `preambleOnes` "1" bits, the
// framed bytes, then `trailBits` "1" bits.
struct BurstShape {
    int preamblePairs = 0;
    int preambleOnes = 100;
    int trailBits = 3;
};
std::vector<std::uint8_t> frameBits(std::span<const std::uint8_t> bytes, const BurstShape& shape);

// Square FSK at 8 samples a bit, `amplitude` peak, after `silence` zero samples.
std::vector<std::int16_t> renderSquareFsk(std::span<const std::uint8_t> bits, double amplitude, int silence = 64);
// Bell-202 at `sampleRate`, a sine of `amplitude` whose phase runs on from bit to bit.
std::vector<std::int16_t> renderBell202(std::span<const std::uint8_t> bits, double sampleRate, double amplitude);

// Bytes from a bit stream: each "0" outside a byte starts one; a byte whose stop bit is
// "0" is kept (the frame check decides).
Bytes bitsToBytes(std::span<const std::uint8_t> bits);

}  // namespace sim::itavo
