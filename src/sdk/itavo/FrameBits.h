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
