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

    // False (nothing staged) when the block holds more than Capacity samples after decimation
    // (the first of every `decimation` samples is kept, the last one too when it starts a group).
    bool stage(const std::int16_t* in, int n, int decimation) {
        if (n < 0 || (n + decimation - 1) / decimation > Capacity) return false;
        count = 0;
        if (decimation == 1) {
            if (n > 0) std::memcpy(samples, in, static_cast<std::size_t>(n) * sizeof(std::int16_t));
            count = n;
        } else {
            for (int i = 0; i < n; i += decimation) samples[count++] = in[i];
        }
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

// Takes the staged block into the window: keeps the history of the previous block (of
// `lastLength` samples) and appends the block behind it. Returns the previous length, by
// which window positions remembered from before have moved down; `lastLength` becomes the
// new block's length.
template <int Capacity>
int slideIn(std::int16_t* window, int history, int& lastLength, StagedBlock<Capacity>& block) {
    const int previous = lastLength;
    keepHistory(window, history, previous);
    std::memcpy(window + history, block.samples, static_cast<std::size_t>(block.count) * sizeof(std::int16_t));
    block.ready = false;
    lastLength = block.count;
    return previous;
}

}  // namespace itavo
