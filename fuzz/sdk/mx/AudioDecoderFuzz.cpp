// Recorded 48 kHz audio as the input decoder receives it. The first byte picks how the rest
// becomes samples: half-waves of the described length and level (lead-ins, data cycles and
// noise alike), raw 16-bit samples, or an FSK2 or Manchester burst of the remaining bytes as a
// frame (so mutations reach the bit and byte decoding). The burst goes through the per-buffer
// start and end searches in 4000-sample buffers, then both line codes and bits-to-bytes.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "sdk/mx/link/AudioInputDecoder.h"

namespace {

using Wave = std::vector<std::int16_t>;

void half(Wave& w, int sign, int length, int level) {
    w.insert(w.end(), static_cast<std::size_t>(length), static_cast<std::int16_t>(sign * level));
}

// Each byte most significant bit first and its even-parity bit, as bits.
std::vector<int> bitsOf(const std::uint8_t* data, std::size_t size) {
    std::vector<int> bits;
    for (std::size_t i = 0; i < size; ++i) {
        for (int b = 7; b >= 0; --b) bits.push_back((data[i] >> b) & 1);
        bits.push_back(std::popcount(static_cast<unsigned>(data[i])) & 1);
    }
    return bits;
}

Wave describe(const std::uint8_t* data, std::size_t size, std::uint8_t mode) {
    Wave w(200, 0);
    int sign = 1;
    switch (mode % 4) {
        case 0:  // half-waves: length 1 to 32, level in 16 steps
            for (std::size_t i = 0; i < size; ++i) {
                half(w, sign, 1 + (data[i] & 0x1F), (data[i] >> 5) * 4681);
                sign = -sign;
            }
            break;
        case 1:  // raw samples
            for (std::size_t i = 0; i + 1 < size; i += 2)
                w.push_back(static_cast<std::int16_t>(data[i] | data[i + 1] << 8));
            break;
        case 2: {  // FSK2 class 1: 2400 Hz lead-in, 0 = 10 + 10, 1 = 7 + 7
            for (int i = 0; i < 40; ++i, sign = -sign) half(w, sign, 10, 20000);
            for (int b : bitsOf(data, size)) {
                half(w, sign, b ? 7 : 10, 20000);
                half(w, -sign, b ? 7 : 10, 20000);
            }
            break;
        }
        default:  // Manchester, half-bit 5
            for (int i = 0; i < 16; ++i) {
                half(w, -1, 5, 20000);
                half(w, 1, 5, 20000);
            }
            for (int b : bitsOf(data, size)) {
                half(w, b ? 1 : -1, 5, 20000);
                half(w, b ? -1 : 1, 5, 20000);
            }
            break;
    }
    w.resize(std::min<std::size_t>(w.size() + 600, mx::kNLBurstSamples), 0);
    return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const Wave wave = describe(data + 1, std::min<std::size_t>(size - 1, 2000), data[0]);
    const int n = static_cast<int>(wave.size());
    mx::NLAudioDecoder decoder;
    for (int at = 0; at < n; at += 4000) {
        const int count = std::min(4000, n - at);
        const mx::Samples buffer(wave.data() + at, static_cast<std::size_t>(count));
        decoder.detectStartBlock(buffer, 0, count);
        decoder.detectEndBlock(buffer, 0, count);
    }
    mx::NLDecodeResult result;
    decoder.detectStartBlock(wave, 0, n);
    decoder.decode(wave, n, result);
    decoder.fsk2Decode(wave, n, result);
    decoder.manchesterDecode(wave, n, result);
    for (int i = 0; i < result.frames; ++i) {
        const auto frame = result.frame(i);
        if (frame.size() + static_cast<std::size_t>(result.offset[static_cast<std::size_t>(i)]) > result.data.size())
            __builtin_trap();
    }
    // Bits to bytes straight from the input's bytes, one bit each.
    std::vector<std::uint8_t> bits(data, data + std::min<std::size_t>(size, mx::kNLMaxBits));
    for (auto& b : bits) b &= 1;
    mx::nl_audio_decoder_bits2bytes(bits, static_cast<int>(bits.size()), result);
    return 0;
}
