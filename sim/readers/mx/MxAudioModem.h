// The emulated MX-series reader's audio modem: its ear for the phone's output and its voice on
// the phone's microphone line, each written from the other side's line code.
//
// Hearing: the phone plays square waves on both channels in opposite phase (left minus right
// is the signal): a cycle of 20 frames (2400 Hz at 48 kHz) is a 0 bit, one of 14 frames a 1
// bit. After a run of carrier (0 bits) the first 1 bit begins a modem frame, sent byte by byte
// least significant bit first: A5, a 12-bit length L in the low nibble of byte 1 and byte 2
// (the data bytes of a command frame, the kind byte and payload of a link frame), L bytes, a
// CRC-8/MAXIM over bytes 1 to L + 2, and 5A: L + 5 bytes in all.
//
// Speaking: a lead-in of half-waves of one length, then each byte most significant bit first
// followed by an even-parity bit, then a few tail bits. FSK2 class 1: 10-sample half-waves,
// a 0 bit one 10 + 10 cycle, a 1 bit one 7 + 7 cycle; class 3: 24-sample half-waves, 0 as
// 24 + 24, 1 as 17 + 17. Manchester: a 5-sample half-bit, every bit a change in its middle
// (positive to negative is 1), the lead-in all 0 bits. Inverted polarity negates the wave
// (a Manchester stream then arrives with every bit inverted).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "platform/text/Bytes.h"

namespace sim {

using platform::Bytes;
using platform::ByteView;

// The CRC-8/MAXIM of the reader's firmware, bit by bit.
std::uint8_t mxReaderCrc8(ByteView bytes);

class MxPhoneListener {
  public:
    struct Heard {
        Bytes frame;
        std::uint64_t endFrame = 0;  // the stream position (in frames) just after its last bit
    };

    // Interleaved samples as the jack delivers them (8-bit output scaled to 16 bits).
    void feed(std::span<const std::int16_t> interleaved, int channels);
    // Frames completed so far, oldest first; they are handed out once.
    std::vector<Heard> take();
    std::uint64_t position() const { return position_; }
    // Modem frames that failed their check (length, CRC or end byte).
    int refused() const { return refused_; }
    void reset();

  private:
    void half(int sign, int frames);
    void cycle(int frames);
    void bit(int value);
    void restart();

    std::uint64_t position_ = 0;  // frames fed so far
    int level_ = 0;               // +1, -1, or 0 on a quiet line
    int runFrames_ = 0;           // frames of the current half
    int quietFrames_ = 0;
    int pendingLow_ = 0;  // frames of the negative half of the cycle under way
    int carrier_ = 0;     // carrier cycles in a row
    bool inFrame_ = false;
    int bitIndex_ = 0;
    std::uint8_t byte_ = 0;
    Bytes frame_;
    std::size_t expected_ = 0;
    int refused_ = 0;
    std::vector<Heard> heard_;
};

struct MxLineCode {
    enum class Kind { fsk2, manchester };
    Kind kind = Kind::fsk2;
    int clazz = 1;                // FSK2 class 1 or 3
    bool invertPolarity = false;  // negate the wave
    int amplitude = 20000;
    int leadInHalfWaves = 60;  // FSK2: at least 9, at most 299
    int leadInBits = 20;       // Manchester: 0 bits before the data
    int tailBits = 8;          // after the data (the phone tolerates 5 to 13)
};

// The burst of one frame, as 48 kHz mono samples.
std::vector<std::int16_t> mxModulate(ByteView frame, const MxLineCode& code);

}  // namespace sim
