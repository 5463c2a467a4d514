/*
 * Implements Decimal arithmetic in 128-bit integers. Each operation widens the 64-bit mantissas,
 * aligns scales where needed and computes exactly. It then hands the result to make, which brings
 * the scale into 0…kMaxScale and turns whatever still does not fit into NaN. Parsing accumulates
 * digits the same wide way and leaves the range checks to make. Comparison aligns both values and
 * compares the wide mantissas.
 */
#include "platform/text/Decimal.h"

#include <algorithm>
#include <limits>

namespace platform::text {

namespace {

using Wide = __int128;

constexpr Wide pow10(int n) {
    Wide r = 1;
    for (int i = 0; i < n; ++i) r *= 10;
    return r;
}

bool fits(Wide v) {
    return v >= std::numeric_limits<std::int64_t>::min() && v <= std::numeric_limits<std::int64_t>::max();
}

// Divides rounding halves away from zero.
Wide divideRounded(Wide n, Wide d) {
    Wide q = n / d;
    Wide r = n % d;
    if (r < 0) r = -r;
    Wide absD = d < 0 ? -d : d;
    // The magnitude is rounded up when the remainder is at least half the divisor: -25 / 10 gives
    // q -2 and r 5, and 10 ≥ 10, so the result is -3.
    if (r * 2 >= absD) q += ((n < 0) != (d < 0)) ? -1 : 1;
    return q;
}

// Builds a decimal from a wide mantissa: trailing zeros are dropped while the mantissa does
// not fit, places beyond kMaxScale are rounded away, and what still does not fit is NaN.
Decimal make(Wide mantissa, int scale) {
    // Only exact trailing zeros are dropped: 10^20 at scale 5 becomes 10^18 at scale 3, which
    // fits.
    while (!fits(mantissa) && scale > 0 && mantissa % 10 == 0) {
        mantissa /= 10;
        --scale;
    }
    if (scale > Decimal::kMaxScale) {
        int excess = scale - Decimal::kMaxScale;
        // Past 38 places, every wide magnitude is under half the divisor and so rounds to zero;
        // pow10 itself would also not fit.
        mantissa = excess > 38 ? 0 : divideRounded(mantissa, pow10(excess));
        scale = Decimal::kMaxScale;
    }
    // The stored scale is never negative, so a negative scale becomes zeros on the mantissa: 12 at
    // scale -2 becomes 1200 at scale 0.
    for (; scale < 0; ++scale) {
        if (!fits(mantissa)) return Decimal::notANumber();
        mantissa *= 10;
    }
    if (!fits(mantissa)) return Decimal::notANumber();
    return Decimal(static_cast<std::int64_t>(mantissa), scale);
}

// Both mantissas on the larger scale (at most 10^19 × 10^18: fits in 128 bits).
void align(const Decimal& a, const Decimal& b, Wide& ma, Wide& mb, int& scale) {
    scale = std::max(a.scale(), b.scale());
    ma = Wide(a.mantissa()) * pow10(scale - a.scale());
    mb = Wide(b.mantissa()) * pow10(scale - b.scale());
}

}  // namespace

Decimal::Decimal(std::int64_t mantissa, int scale) : mantissa_(mantissa), scale_(scale) {
    if (scale < 0 || scale > kMaxScale) {
        mantissa_ = 0;
        scale_ = 0;
        nan_ = true;
    }
}

Decimal Decimal::notANumber() {
    Decimal d;
    d.nan_ = true;
    return d;
}

Decimal Decimal::parse(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    // Only one leading sign is read and no blanks are skipped, so " 1" gives NaN.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    Wide mantissa = 0;
    int scale = 0;
    int digits = 0;
    bool overflow = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') break;
        ++digits;
        if (mantissa >= pow10(36)) {
            // Too many digits to hold: only zeros after the point can be dropped.
            if (!point || c != '0') overflow = true;
            continue;
        }
        mantissa = mantissa * 10 + (c - '0');
        if (point) ++scale;
    }
    // "", "-" and "." have no digits and give NaN.
    if (digits == 0 || overflow) return notANumber();
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) expNegative = text[i++] == '-';
        int exponent = 0;
        int expDigits = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++expDigits) {
            // The exponent stops growing past 100000 so the int cannot overflow; make then turns
            // such extreme scales into zero or NaN.
            if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
        }
        if (expDigits == 0) return notANumber();
        // "2.5E-2" has mantissa 25 at scale 1; the exponent adds 2, giving 0.025 at scale 3.
        scale += expNegative ? exponent : -exponent;
    }
    // Trailing characters, such as "1x" or a second ".", give NaN.
    if (i != text.size()) return notANumber();
    return make(negative ? -mantissa : mantissa, scale);
}

Decimal Decimal::operator+(const Decimal& other) const {
    if (nan_ || other.nan_) return notANumber();
    Wide a, b;
    int scale;
    align(*this, other, a, b, scale);
    return make(a + b, scale);
}

Decimal Decimal::operator-(const Decimal& other) const { return *this + (-other); }

Decimal Decimal::operator-() const {
    // The minimum int64 has no positive counterpart, so its negation is NaN.
    if (nan_ || mantissa_ == std::numeric_limits<std::int64_t>::min()) return notANumber();
    return Decimal(-mantissa_, scale_);
}

Decimal Decimal::operator*(const Decimal& other) const {
    if (nan_ || other.nan_) return notANumber();
    // Scales add: 0.5 (5, scale 1) × 0.25 (25, scale 2) gives 125 at scale 3. make rounds away any
    // scale over kMaxScale.
    return make(Wide(mantissa_) * Wide(other.mantissa_), scale_ + other.scale_);
}

Decimal Decimal::divided(const Decimal& by, int places) const {
    if (nan_ || by.nan_ || by.mantissa_ == 0 || places < 0 || places > kMaxScale) return notANumber();
    // (m1 / 10^s1) / (m2 / 10^s2) × 10^places = m1 × 10^shift / m2, shift = places + s2 - s1.
    int shift = places + by.scale_ - scale_;
    bool negative = (mantissa_ < 0) != (by.mantissa_ < 0);
    Wide n = mantissa_ < 0 ? -Wide(mantissa_) : Wide(mantissa_);
    Wide d = by.mantissa_ < 0 ? -Wide(by.mantissa_) : Wide(by.mantissa_);
    if (shift < 0) d *= pow10(-shift);  // at most 10^19 × 10^18
    // Long division, one decimal digit at a time, so nothing overflows on the way.
    Wide q = n / d;
    Wide r = n % d;
    for (int i = 0; i < shift; ++i) {
        // Checked before each step, so q × 10 plus one digit stays inside 128 bits.
        if (q > pow10(37)) return notANumber();
        r *= 10;
        q = q * 10 + r / d;
        r %= d;
    }
    // Halves round up on the magnitude; the sign is applied afterwards, so rounding is away from
    // zero.
    if (r * 2 >= d) ++q;
    return make(negative ? -q : q, places);
}

Decimal Decimal::scaledByPowerOf10(int power) const {
    if (nan_) return notANumber();
    return make(mantissa_, scale_ - power);
}

Decimal Decimal::rounded(int places) const {
    if (nan_ || places < 0) return notANumber();
    // A value with at most `places` decimals is returned as is, so rounded(2) of 12.5 keeps scale
    // 1.
    if (places >= scale_) return *this;
    return make(divideRounded(mantissa_, pow10(scale_ - places)), places);
}

std::optional<std::int64_t> Decimal::toInt64() const {
    if (nan_) return std::nullopt;
    // Wide division truncates towards zero: -12.7 gives -12.
    return static_cast<std::int64_t>(Wide(mantissa_) / pow10(scale_));
}

std::string Decimal::toString() const {
    if (nan_) return "NaN";
    std::int64_t m = mantissa_;
    int s = scale_;
    // 12.50 (1250 at scale 2) becomes 125 at scale 1 and prints "12.5".
    while (s > 0 && m % 10 == 0) {
        m /= 10;
        --s;
    }
    return Decimal(m, s).toString(s);
}

std::string Decimal::toString(int places) const {
    if (nan_) return "NaN";
    Decimal r = rounded(places);
    if (r.nan_) return "NaN";
    // Rescaled to exactly `places` decimals: 12.5 with 2 places gives 1250.
    Wide m = Wide(r.mantissa_) * pow10(places - r.scale_);
    bool negative = m < 0;
    if (negative) m = -m;
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(m % 10)));
        m /= 10;
    } while (m > 0);
    // Zeros are added on the left so that a digit stands before the point: 5 with 2 places becomes
    // "005", then "0.05".
    if (digits.size() <= static_cast<std::size_t>(places)) digits.insert(0, places + 1 - digits.size(), '0');
    if (places > 0) digits.insert(digits.size() - places, ".");
    // A value that rounds to zero prints without a minus: -0.001 with 2 places gives "0.00".
    bool zero = digits.find_first_not_of("0.") == std::string::npos;
    return (negative && !zero ? "-" : "") + digits;
}

bool Decimal::operator==(const Decimal& other) const { return (*this <=> other) == std::partial_ordering::equivalent; }

std::partial_ordering Decimal::operator<=>(const Decimal& other) const {
    if (nan_ || other.nan_) return std::partial_ordering::unordered;
    Wide a, b;
    int scale;
    align(*this, other, a, b, scale);
    // Equal values on different scales compare equal: 1.50 and 1.5 both align to 150.
    return a <=> b;
}

}  // namespace platform::text
