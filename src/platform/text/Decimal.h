// Exact decimal numbers for money and amounts: a signed 64-bit mantissa and a scale
// (value = mantissa × 10^-scale). No floating point anywhere. A result that does not fit,
// or text that is not a number, is "not a number" (NaN), which every operation passes on.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::text {

class Decimal {
  public:
    static constexpr int kMaxScale = 18;

    Decimal() = default;  // zero
    // mantissa × 10^-scale; NaN when the scale is outside 0…kMaxScale.
    Decimal(std::int64_t mantissa, int scale);
    static Decimal fromInt(std::int64_t value) { return Decimal(value, 0); }
    static Decimal notANumber();

    // Decimal text: optional sign, digits with an optional ".", an optional exponent
    // ("1e3", "2.5E-2"). Anything else, or a value that does not fit, gives NaN.
    static Decimal parse(std::string_view text);

    bool isNaN() const { return nan_; }
    std::int64_t mantissa() const { return mantissa_; }
    int scale() const { return scale_; }

    Decimal operator+(const Decimal& other) const;
    Decimal operator-(const Decimal& other) const;
    Decimal operator*(const Decimal& other) const;
    Decimal operator-() const;
    // The quotient rounded to `places` decimals (halves away from zero); NaN on division by zero.
    Decimal divided(const Decimal& by, int places) const;
    // value × 10^power (power may be negative); exact.
    Decimal scaledByPowerOf10(int power) const;
    // Rounded to `places` decimals, halves away from zero (1.005 → 1.01, -2.5 → -3).
    Decimal rounded(int places) const;

    // The integer part (towards zero); nothing for NaN.
    std::optional<std::int64_t> toInt64() const;
    // Shortest text: no trailing zeros after the point, no exponent ("12.5", "-0.05", "3"), "NaN".
    std::string toString() const;
    // Exactly `places` decimals after rounding ("12.50" for 12.5 with 2 places), "NaN".
    std::string toString(int places) const;

    // NaN compares unequal to everything, itself included, and unordered.
    bool operator==(const Decimal& other) const;
    std::partial_ordering operator<=>(const Decimal& other) const;

  private:
    std::int64_t mantissa_ = 0;
    int scale_ = 0;
    bool nan_ = false;
};

}  // namespace platform::text
