// Field tables. A command or answer class declares each field of its body once, bound to the
// member that holds its value:
//
//     static constexpr auto instructionFields() {
//         return fieldTable(
//             MX_FIELD(slot, NVICCardSlotSerializer, "卡槽类型", 0, fixLen(1)),
//             MX_FIELD(acctSymbol, NVByteArrSerializer, "主账号", 3, fixLen(20).padRight(0x46)),
//             MX_FIELD(keyPayload, NVByteArrSerializer, "密钥", 4, maxLen(24)));
//     }
//
// The member's type must be one the codec packs and can assign to (checked at compile time):
// integers and bool for number codecs, std::optional<Bytes> for raw bytes, std::optional<
// std::string> for texts, and so on. A fixed field must also hold what its codec writes: a
// codec of fixed width (a 1-byte integer, a 14-digit date, an enum of 2-byte codes) in a fixed
// field of another length would fail every pack, so it does not compile, unless the field is
// padded and wider than the codec. A table that must keep such a field as the reader defines
// it declares it with MX_FIELD_WIDTH_MISMATCH and the reason, and a test shows what it codes.
// The payload codec walks these tables; nothing else codes a body.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "sdk/mx/model/NVSerializer.h"
#include "sdk/mx/model/Value.h"

namespace mx {

// Root of every object a field table reads or fills (commands and answers).
class FieldHolder {
  public:
    virtual ~FieldHolder() = default;

  protected:
    FieldHolder() = default;
    FieldHolder(const FieldHolder&) = default;
    FieldHolder& operator=(const FieldHolder&) = default;
};

// The length rule of a field: fixed (fixLen > 0, padded on a side or not) or variable
// (fixLen -1: a 2-byte BCD length goes before the value, which holds at most maxLen bytes).
struct LengthRule {
    std::int32_t fixLen = -1;
    std::int32_t maxLen = 0;
    std::uint8_t padding = 0x00;
    std::int32_t paddingType = 0;  // 0 none, 1 left, 2 right
    // A number that must fit the field as it stands (0 to 255 in one byte): a key index or a
    // block number cut to its low bytes would name another key or block, so it does not pack.
    bool exactNumber = false;

    constexpr LengthRule padLeft(std::uint8_t pad) const { return {fixLen, maxLen, pad, 1, exactNumber}; }
    constexpr LengthRule padRight(std::uint8_t pad) const { return {fixLen, maxLen, pad, 2, exactNumber}; }
    constexpr LengthRule inRange() const { return {fixLen, maxLen, padding, paddingType, true}; }
};

// A fixed field of n bytes (declared with maxLen n, which the codec does not use).
constexpr LengthRule fixLen(std::int32_t n) { return {n, n, 0x00, 0, false}; }
// A variable field of at most n bytes.
constexpr LengthRule maxLen(std::int32_t n) { return {-1, n, 0x00, 0, false}; }

// One declared field (the table entry): the attributes of the declaration, the codec class
// (its one instance) and the accessors of the bound member.
struct NVInstructionField {
    const char* property = nullptr;  // the member's name, the table key
    const char* name = nullptr;      // label, shown in descriptions and errors, never coded
    std::int32_t index = 0;          // layout key: bodies hold fields in ascending index
    std::uint8_t type = 0x00;        // carried into the description; nothing reads it
    LengthRule length;
    const NVSerializer& (*serializer)() = nullptr;
    Value (*get)(const FieldHolder&) = nullptr;
    // Assigns an unpacked value as the codec's assign kind says; false when the value does not
    // fit the member (it is then left as it was).
    bool (*set)(FieldHolder&, const Value&, AssignKind) = nullptr;
};

namespace detail {

template <class T>
struct MemberPointer;
template <class C, class M>
struct MemberPointer<M C::*> {
    using Class = C;
    using Member = M;
};

template <class M>
bool assignMember(M& member, const Value& value, AssignKind kind) {
    using T = typename Unoptional<M>::type;
    if constexpr (std::is_integral_v<T>) {
        std::int64_t scalar = 0;
        if (const auto* n = std::get_if<std::int64_t>(&value)) {
            switch (kind) {
                case AssignKind::Boolean:
                    scalar = *n != 0 ? 1 : 0;
                    break;
                case AssignKind::Byte:
                    scalar = static_cast<std::uint8_t>(*n);
                    break;
                default:
                    scalar = static_cast<std::int32_t>(*n);
                    break;
            }
        } else if (const auto* b = std::get_if<Bytes>(&value); b != nullptr && kind == AssignKind::Byte) {
            if (b->empty()) return false;
            scalar = (*b)[0];
        } else {
            return false;
        }
        if constexpr (std::is_same_v<T, bool>) {
            member = scalar != 0;
        } else {
            member = static_cast<T>(scalar);
        }
        return true;
    } else {
        const auto* v = std::get_if<T>(&value);
        if (v == nullptr) return false;
        member = *v;
        return true;
    }
}

template <auto Member>
Value getField(const FieldHolder& holder) {
    using Class = typename MemberPointer<decltype(Member)>::Class;
    return toValue(static_cast<const Class&>(holder).*Member);
}

template <auto Member>
bool setField(FieldHolder& holder, const Value& value, AssignKind kind) {
    using Class = typename MemberPointer<decltype(Member)>::Class;
    return assignMember(static_cast<Class&>(holder).*Member, value, kind);
}

}  // namespace detail

// Whether a codec of `width` bytes (0: any) can fill a field with the length rule `length`.
constexpr bool widthFits(int width, LengthRule length) {
    if (length.fixLen <= 0 || width == 0 || width == length.fixLen) return true;
    return width < length.fixLen && length.paddingType != 0;
}

// A field bound to `Member` and coded by `Codec`. `WidthMismatch` marks a fixed field whose
// length cannot match its codec's width on purpose (MX_FIELD_WIDTH_MISMATCH).
template <auto Member, class Codec, LengthRule Length, bool WidthMismatch = false>
constexpr NVInstructionField field(const char* property, const char* label, std::int32_t index) {
    using M = typename detail::MemberPointer<decltype(Member)>::Member;
    using Class = typename detail::MemberPointer<decltype(Member)>::Class;
    static_assert(std::is_base_of_v<FieldHolder, Class>, "fields bind members of commands and answers");
    static_assert(std::is_base_of_v<NVSerializer, Codec>, "a field's codec is a value codec");
    constexpr unsigned kind = detail::memberKind<M>();
    static_assert(kind != 0, "a field's member holds a number, bytes, a text, a date, a decimal, a colour or an image");
    static_assert((kind & Codec::kPacks) != 0, "the codec does not pack this member's kind of value");
    static_assert((kind & Codec::kUnpacks) != 0, "the codec's answers cannot be assigned to this member");
    constexpr bool fits = widthFits(codecWidth<Codec>(kind), Length);
    static_assert(fits || WidthMismatch,
                  "the codec's width cannot match this fixed field's length: fix the length or the codec, or "
                  "declare the field with MX_FIELD_WIDTH_MISMATCH and a reason");
    static_assert(!(fits && WidthMismatch), "MX_FIELD_WIDTH_MISMATCH on a field whose codec fits: use MX_FIELD");
    return NVInstructionField{property,
                              label,
                              index,
                              0x00,
                              Length,
                              []() -> const NVSerializer& { return Codec::instance(); },
                              &detail::getField<Member>,
                              &detail::setField<Member>};
}

namespace detail {
// Only a non-empty text literal names the reason of a width mismatch.
template <std::size_t N>
consteval void widthMismatchReason(const char (&)[N]) {
    static_assert(N > 1, "a width mismatch names its reason");
}
}  // namespace detail

// The table of a class: its fields in declaration order.
template <class... F>
constexpr std::array<NVInstructionField, sizeof...(F)> fieldTable(F... fields) {
    return {fields...};
}

// A derived class's table: its base's fields followed by its own.
template <std::size_t N, std::size_t M>
constexpr std::array<NVInstructionField, N + M> fieldTable(const std::array<NVInstructionField, N>& base,
                                                           const std::array<NVInstructionField, M>& own) {
    std::array<NVInstructionField, N + M> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = base[i];
    for (std::size_t i = 0; i < M; ++i) out[N + i] = own[i];
    return out;
}

}  // namespace mx

// A table entry for the member `member` of the declaring class (its `Self`). `length` is a
// constant: fixLen(n) or maxLen(n), with padLeft/padRight.
#define MX_FIELD(member, Codec, label, index, length) ::mx::field<&Self::member, Codec, length>(#member, label, index)
// The same for a fixed field whose length cannot match its codec's width, kept because the
// reader's layout says so; `reason` (a text literal) says why it is right or what it costs.
#define MX_FIELD_WIDTH_MISMATCH(member, Codec, label, index, length, reason) \
    (::mx::detail::widthMismatchReason(reason), ::mx::field<&Self::member, Codec, length, true>(#member, label, index))
