// Recorded audio as the demodulators receive it. The input describes a signal: each byte is
// a half period (1 to 16 samples) at one of 16 levels, alternating in sign, so short inputs
// reach every detector state; the blocks it arrives in vary in size. All three demodulators
// hear it; the answer frames they find go to nothing.
#include "sdk/itavo/Bell202Demodulator.h"
#include "sdk/itavo/F2fDemodulator.h"
#include "sdk/itavo/FourKDemodulator.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    std::vector<std::int16_t> signal(64, 0);
    int sign = 1;
    for (std::size_t i = 1; i < size; ++i) {
        const int half = 1 + (data[i] & 0x0F);
        const int level = (data[i] >> 4) * 2184;
        // Repeat each described half period a few times so bursts are long enough to lock.
        for (int r = 0; r < 4; ++r) {
            signal.insert(signal.end(), static_cast<std::size_t>(half), static_cast<std::int16_t>(sign * level));
            sign = -sign;
        }
    }
    signal.resize(signal.size() + 400, 0);

    auto fourK = std::make_unique<itavo::FourKDemodulator>();
    auto f2f = std::make_unique<itavo::F2fDemodulator>();
    auto bell = std::make_unique<itavo::Bell202Demodulator>();
    const std::size_t block = 1 + data[0] * 9;  // 1 to 2,296 samples
    for (std::size_t at = 0; at < signal.size(); at += block) {
        const int n = static_cast<int>(std::min(block, signal.size() - at));
        if (fourK->inputsample(signal.data() + at, n)) {
            fourK->getsamples();
            fourK->GetFskData();
        }
        if (f2f->inputsample(signal.data() + at, n)) f2f->getsamples();
        if (bell->inputsample(signal.data() + at, n) && bell->getsamples() == itavo::Bell202Demodulator::DECODEOK)
            bell->GetFskData();
    }
    return 0;
}
