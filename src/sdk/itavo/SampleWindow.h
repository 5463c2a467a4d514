// How the demodulators take recorded blocks: a block is staged (every `decimation`th sample
// when the recording runs at a multiple of the demodulator's rate), then appended to a
// window behind the last samples of the previous block, so the per-sample averages can look
// back across the block border.
#pragma once

#include <cstdint>
#include <cstring>

namespace itavo {

template <int Capacity>
struct StagedBlock {
    std::int16_t samples[Capacity] = {};
    int count = 0;
    bool ready = false;

    // False (nothing staged) when the block holds more than Capacity samples after decimation.
    bool stage(const std::int16_t* in, int n, int decimation) {
        if (n < 0 || n / decimation > Capacity) return false;
        count = 0;
        for (int i = 0; i < n; i += decimation) samples[count++] = in[i];
        ready = true;
        return true;
    }
};

// Window positions history .. history + previous − 1 held the previous block; its last
// `history` entries move to the front.
template <typename T>
void keepHistory(T* window, int history, int previous) {
    std::memmove(window, window + previous, static_cast<std::size_t>(history) * sizeof(T));
}

}  // namespace itavo
