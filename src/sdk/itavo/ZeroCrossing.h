// Per-sample helpers of the two square-wave demodulators (F2F and 4 kbaud): short moving
// averages of the magnitude and the zero-crossing test. Integer arithmetic throughout, as
// the reader protocol's decoders were tuned with it.
#pragma once

#include <cstdint>
#include <cstdlib>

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

}  // namespace itavo::zc
