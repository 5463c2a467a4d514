// Per-sample helpers of the two square-wave demodulators (F2F and 4 kbaud): short moving
// averages of the magnitude and the zero-crossing test. Integer arithmetic throughout, as
// the reader protocol's decoders were tuned with it.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace itavo::zc {

// Integer mean of |x| over the `count` samples ending at `n`.
inline int meanMagnitude(const std::int16_t* x, int n, int count) {
    int sum = 0;
    for (int i = n - count + 1; i <= n; ++i) sum += std::abs(static_cast<int>(x[i]));
    return sum / count;
}

// A sign change between x[n-1] and x[n]: |x[n] - x[n-1]| >= |x[n] + x[n-1]| (true for two
// zero samples too).
inline bool signChange(const std::int16_t* x, int n) {
    int a = x[n - 1];
    int b = x[n];
    return std::abs(b - a) >= std::abs(b + a);
}

// Where the crossing between x[n-1] and x[n] lies: n, or n + 1 when x[n] is exactly 0.
// Two zero samples have no crossing fraction; it is taken as 0 (the crossing is at n).
inline int crossingAt(const std::int16_t* x, int n) {
    int a = x[n - 1];
    int d = std::abs(a - x[n]);
    return n + (d == 0 ? 0 : std::abs(a) / d);
}

// 64 flags of 0 or 1 as the bits of one word, the first flag as its lowest bit.
inline std::uint64_t gather(const std::uint8_t* flags) {
    std::uint64_t mask = 0;
    for (int w = 0; w < 8; ++w) {
        std::uint64_t bytes;
        std::memcpy(&bytes, flags + 8 * w, sizeof bytes);
        // Eight 0/1 bytes gather into the top byte, the first byte as its lowest bit.
        mask |= ((bytes * 0x0102040810204080ULL) >> 56) << (8 * w);
    }
    return mask;
}

// Bits k of a word for the 64 window positions from x: `quiet`, the 3-sample magnitude sum
// ending there is below quiet3; `crossing`, the sign changes between the sample before and it
// (|b − a| >= |b + a|, that is a × b <= 0); `moved`, the sample is 0 and the one before is not
// (a crossing there lies at the next position). Reads two samples before x and 63 after.
struct Positions {
    std::uint64_t quiet;
    std::uint64_t crossing;
    std::uint64_t moved;
};

inline Positions positions(const std::int16_t* x, int quiet3) {
#if defined(__SSE2__)
    // Sixteen-bit lanes: each magnitude is capped at quiet3, which keeps every sum below quiet3
    // as it was and every other sum at quiet3 or above, and three of them within the lane.
    if (quiet3 <= 32767 / 3) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i cap = _mm_set1_epi16(static_cast<short>(quiet3));
        auto magnitude = [&](const std::int16_t* at) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            return _mm_min_epi16(_mm_max_epi16(v, _mm_subs_epi16(zero, v)), cap);
        };
        auto bits = [](__m128i low, __m128i high) {
            return static_cast<std::uint64_t>(_mm_movemask_epi8(_mm_packs_epi16(low, high)) & 0xFFFF);
        };
        std::uint64_t quiet = 0, crossing = 0, moved = 0;
        for (int k = 0; k < 64; k += 16) {
            __m128i q[2], c[2], m[2];
            for (int h = 0; h < 2; ++h) {
                const std::int16_t* at = x + k + 8 * h;
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at - 1));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
                const __m128i sum = _mm_add_epi16(_mm_add_epi16(magnitude(at - 2), magnitude(at - 1)), magnitude(at));
                const __m128i aZero = _mm_cmpeq_epi16(a, zero);
                const __m128i bZero = _mm_cmpeq_epi16(b, zero);
                q[h] = _mm_cmpgt_epi16(cap, sum);
                c[h] = _mm_or_si128(_mm_cmpgt_epi16(zero, _mm_xor_si128(a, b)), _mm_or_si128(aZero, bZero));
                m[h] = _mm_andnot_si128(aZero, bZero);
            }
            quiet |= bits(q[0], q[1]) << k;
            crossing |= bits(c[0], c[1]) << k;
            moved |= bits(m[0], m[1]) << k;
        }
        return {quiet, crossing, moved};
    }
#endif
    std::uint8_t crossings[64];
    std::uint8_t quietFlags[64];
    std::uint8_t movedFlags[64];
    for (int k = 0; k < 64; ++k) {
        const int a = x[k - 1];
        const int b = x[k];
        const int sum = std::abs(static_cast<int>(x[k - 2])) + std::abs(a) + std::abs(b);
        crossings[k] = static_cast<std::uint8_t>(std::abs(b - a) >= std::abs(b + a));
        quietFlags[k] = static_cast<std::uint8_t>(sum < quiet3);
        movedFlags[k] = static_cast<std::uint8_t>((b == 0) & (a != 0));
    }
    return {gather(quietFlags), gather(crossings), gather(movedFlags)};
}

// The first position from n below end whose 3-sample magnitude sum is quiet3 or more, or end.
// Reads up to 63 samples past end.
inline int firstLoud(const std::int16_t* x, int n, int end, int quiet3) {
    for (; n < end; n += 64) {
        const std::uint64_t loud = ~positions(x + n, quiet3).quiet;
        if (loud) return std::min(end, n + std::countr_zero(loud));
    }
    return end;
}

}  // namespace itavo::zc
