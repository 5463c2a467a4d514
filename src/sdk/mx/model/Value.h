// The values a command or answer field holds, as the value codecs see them. A table binds each
// field to a typed member; the member's type fixes the kind of value (checked when the table
// is compiled), and a missing optional member is "no value".
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "platform/core/Clock.h"
#include "platform/text/Decimal.h"
#include "sdk/mx/model/Bytes.h"
#include "sdk/mx/model/NVColor.h"

namespace platform::image {
struct Image;
}

namespace mx {

using Date = platform::WallTime;
using Decimal = platform::text::Decimal;
using ImagePtr = std::shared_ptr<const platform::image::Image>;

// No value, a number (integers and booleans), a byte string, a text, a date, an exact
// decimal, a colour, an image. The order is that of ValueKind.
using Value = std::variant<std::monostate, std::int64_t, Bytes, std::string, Date, Decimal, NVColor, ImagePtr>;

// One bit per alternative of Value.
enum ValueKind : unsigned {
    kKindNone = 1u << 0,
    kKindNumber = 1u << 1,
    kKindBytes = 1u << 2,
    kKindText = 1u << 3,
    kKindDate = 1u << 4,
    kKindDecimal = 1u << 5,
    kKindColor = 1u << 6,
    kKindImage = 1u << 7,
    kKindAny = 0xFFu,
};

inline unsigned kindOf(const Value& v) { return 1u << v.index(); }

// A name for the kind of a value, for messages ("NSNumber", "NSData", …; "(null)" for none).
const char* valueClassName(const Value& v);

namespace detail {

template <class T>
struct Unoptional {
    using type = T;
    static constexpr bool optional = false;
};
template <class T>
struct Unoptional<std::optional<T>> {
    using type = T;
    static constexpr bool optional = true;
};
// An image member is a pointer: null is no value.
template <>
struct Unoptional<ImagePtr> {
    using type = ImagePtr;
    static constexpr bool optional = false;
};

template <class M>
constexpr unsigned memberKind() {
    using T = typename Unoptional<M>::type;
    if constexpr (std::is_integral_v<T>) {
        return kKindNumber;
    } else if constexpr (std::is_same_v<T, Bytes>) {
        return kKindBytes;
    } else if constexpr (std::is_same_v<T, std::string>) {
        return kKindText;
    } else if constexpr (std::is_same_v<T, Date>) {
        return kKindDate;
    } else if constexpr (std::is_same_v<T, Decimal>) {
        return kKindDecimal;
    } else if constexpr (std::is_same_v<T, NVColor>) {
        return kKindColor;
    } else if constexpr (std::is_same_v<T, ImagePtr>) {
        return kKindImage;
    } else {
        return 0;
    }
}

}  // namespace detail

// The value of a member as a codec takes it.
template <class M>
Value toValue(const M& member) {
    if constexpr (detail::Unoptional<M>::optional) {
        if (!member) return std::monostate{};
        return toValue(*member);
    } else if constexpr (std::is_integral_v<M>) {
        return static_cast<std::int64_t>(member);
    } else if constexpr (std::is_same_v<M, ImagePtr>) {
        if (!member) return std::monostate{};
        return member;
    } else {
        return member;
    }
}

}  // namespace mx
