// Reader answer frames for tests, benchmarks and fuzz targets: 'm' L 00 class sub status
// n(2) data XOR, built from a command and its data or filled with random bytes. The frame's
// start byte, check byte and code bytes are worked out here, not with the SDK's frame code.
#pragma once

#include "sdk/itavo/Bytes.h"
#include "sdk/itavo/CommandSet.h"

#include <cstdint>
#include <random>

namespace itavo::test {

// An answer whose data length field says `n` (the data's own length when n < 0); L and the
// check byte always match the frame.
inline constexpr std::uint8_t kAnswerStart = 0x6D;  // 'm'

// The exclusive-or of every byte.
inline std::uint8_t checkByte(ByteView bytes) {
    std::uint8_t x = 0;
    for (std::uint8_t b : bytes) x ^= b;
    return x;
}

inline Bytes answerFrame(int cls, int sub, int status, ByteView data, long n = -1) {
    if (n < 0) n = static_cast<long>(data.size());
    Bytes f = {kAnswerStart,
               0,
               0,
               0x00,
               static_cast<std::uint8_t>(cls),
               static_cast<std::uint8_t>(sub),
               static_cast<std::uint8_t>(status),
               static_cast<std::uint8_t>(n >> 8),
               static_cast<std::uint8_t>(n & 0xFF)};
    f.insert(f.end(), data.begin(), data.end());
    const std::size_t l = f.size() - 3;
    f[1] = static_cast<std::uint8_t>(l >> 8);
    f[2] = static_cast<std::uint8_t>(l & 0xFF);
    f.push_back(checkByte(f));
    return f;
}

// The command's code is its class byte and its sub-command byte.
inline Bytes answerFrame(Command command, int status, ByteView data, long n = -1) {
    const auto code = static_cast<std::uint16_t>(command);
    return answerFrame(code >> 8, code & 0xFF, status, data, n);
}

// A frame starting with `start`, `length` bytes in all, random body, valid check byte.
inline Bytes randomFrame(std::mt19937& rng, std::size_t length, std::uint8_t start = kAnswerStart) {
    Bytes f(length);
    f[0] = start;
    const std::size_t l = length - 4;
    f[1] = static_cast<std::uint8_t>(l >> 8);
    f[2] = static_cast<std::uint8_t>(l & 0xFF);
    for (std::size_t i = 3; i + 1 < length; ++i) f[i] = static_cast<std::uint8_t>(rng());
    f[length - 1] = checkByte(ByteView(f).first(length - 1));
    return f;
}

}  // namespace itavo::test
