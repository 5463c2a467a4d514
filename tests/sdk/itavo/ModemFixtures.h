// Shared pieces of the modem tests: random frames (AnswerFrames.h) and silence around a
// waveform.
#pragma once

#include "tests/sdk/itavo/AnswerFrames.h"

#include <cstdint>
#include <span>
#include <vector>

namespace itavo::test {

// `lead` zero samples, the waveform, `trail` zero samples.
inline std::vector<std::int16_t> framed(std::span<const std::int16_t> wave, std::size_t lead, std::size_t trail) {
    std::vector<std::int16_t> out(lead, 0);
    out.insert(out.end(), wave.begin(), wave.end());
    out.resize(out.size() + trail, 0);
    return out;
}

}  // namespace itavo::test
