// The bit sequence every modulator of the reader protocol sends for a frame: preamble
// ("0","1" pairs, then "1" bits), each byte as a start bit "0", 8 data bits least
// significant first and a stop bit "1", then three "1" bits.
#pragma once

#include <cstdint>

#include "sdk/itavo/Bytes.h"

namespace itavo {

// Calls `bit(value)` for each bit in order.
template <typename Bit>
void forEachFrameBit(ByteView frame, int preamblePairs, int preambleOnes, Bit bit) {
    for (int i = 0; i < preamblePairs; ++i) {
        bit(0);
        bit(1);
    }
    for (int i = 0; i < preambleOnes; ++i) bit(1);
    for (std::uint8_t byte : frame) {
        bit(0);
        for (int b = 0; b < 8; ++b) bit(byte >> b & 1);
        bit(1);
    }
    for (int i = 0; i < 3; ++i) bit(1);
}

}  // namespace itavo

namespace itavo {

// The receiving side of the same sequence: bits (0/1) to bytes. Every "0" outside a byte is
// a start bit; the next 8 bits are the data, least significant first (a byte the list ends
// inside is dropped); the bit after them is the stop bit, skipped without a test. With
// `idleGapClears`, a start bit after at least 20 consecutive "1" bits (an idle line) drops
// the bytes before it: a new frame begins. Bytes beyond `capacity` are dropped. Returns the
// byte count.
inline int bitsToBytes(const std::uint8_t* bits, int count, std::uint8_t* out, int capacity, bool idleGapClears) {
    int length = 0;
    int ones = 0;  // consecutive "1" bits
    int i = 0;
    while (i < count) {
        if (bits[i] == 1) {
            ++ones;
            ++i;
            continue;
        }
        if (idleGapClears && ones >= 20) length = 0;
        ones = 0;
        ++i;
        if (i + 8 > count) break;
        int byte = 0;
        for (int b = 0; b < 8; ++b, ++i) {
            byte |= bits[i] << b;
            ones = bits[i] ? ones + 1 : 0;
        }
        if (i < count) {
            ones = bits[i] ? ones + 1 : 0;
            ++i;
        }
        if (length < capacity) out[length++] = static_cast<std::uint8_t>(byte);
    }
    return length;
}

}  // namespace itavo
