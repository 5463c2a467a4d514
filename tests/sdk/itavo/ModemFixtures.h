// Shared pieces of the modem tests: random frames, silence around a waveform, recorder-
// sized feeding.
#pragma once

#include "sdk/itavo/Bytes.h"
#include "sdk/itavo/Frame.h"

#include <cstdint>
#include <random>
#include <span>
#include <vector>

namespace itavo::test {

// A frame starting with `start`, `length` bytes in all, random body, valid check byte.
inline Bytes randomFrame(std::mt19937& rng, std::size_t length, std::uint8_t start = kAnswerFrameStart) {
    Bytes f(length);
    f[0] = start;
    const std::size_t l = length - 4;
    f[1] = static_cast<std::uint8_t>(l >> 8);
    f[2] = static_cast<std::uint8_t>(l & 0xFF);
    for (std::size_t i = 3; i + 1 < length; ++i) f[i] = static_cast<std::uint8_t>(rng());
    f[length - 1] = xorOf(ByteView(f).first(length - 1));
    return f;
}

// `lead` zero samples, the waveform, `trail` zero samples.
inline std::vector<std::int16_t> framed(std::span<const std::int16_t> wave, std::size_t lead, std::size_t trail) {
    std::vector<std::int16_t> out(lead, 0);
    out.insert(out.end(), wave.begin(), wave.end());
    out.resize(out.size() + trail, 0);
    return out;
}

}  // namespace itavo::test
