// Helpers for callers that keep raw answer frames ('m' at offset 0, data length at 7..8,
// data from 9). Every copy is bounded by the answer and by the destination.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "sdk/itavo/Bytes.h"

namespace itavo {

// Copies the answer's data bytes into `pin` and returns their count (at most pin.size());
// 0 for an answer shorter than 9 bytes.
int GetEnPinData(ByteView answer, std::span<std::uint8_t> pin);

// The encrypted track block of an answer, the 8 PAN bytes after it and, when present, the
// length-prefixed random after those.
struct En23CiDao {
    Bytes tracks;
    Bytes pan;
    Bytes random;
};
// Nothing is filled for an answer shorter than 9 bytes.
En23CiDao getEn23CiDao(ByteView answer);

// The 8 key serial bytes at offset 9 and the 10 hardware serial bytes at offset 17 of a kept
// answer; false (nothing written) when the answer is shorter than 27 bytes.
bool GetExtKsnRetData(ByteView kept, std::array<std::uint8_t, 8>& ksn, std::array<std::uint8_t, 10>& hardNo);
// The first `length` bytes of a kept answer as lower-case hex (bounded by the answer).
std::string GetKsnRetData(ByteView kept, int length);
// Zeros the first 25 bytes of a kept answer (fewer when it is shorter).
void SetNullToRetData(std::span<std::uint8_t> kept);

// Lower-case hex of `count` bytes.
std::string HexValue(const std::uint8_t* bytes, int count);

}  // namespace itavo
