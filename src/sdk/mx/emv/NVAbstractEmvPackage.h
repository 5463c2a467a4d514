// EMV packages: plain records whose members stand for EMV tags. A package class declares, once
// and in declaration order, which member carries which tag:
//
//     class NVEmvCardInfo : public EmvPackage<NVEmvCardInfo> {
//       public:
//         static constexpr const char* kClassName = "NVEmvCardInfo";
//         static constexpr auto emvTagDefineds() {
//             return emvTagTable(MX_EMV_TAG(cardNo, 0x5A), MX_EMV_TAG(cardBalance, 0x9F79));
//         }
//         std::optional<std::string> cardNo;
//         std::optional<std::string> cardBalance;
//     };
//
// The member's type fixes its kind: std::optional<Bytes> (bytes), std::optional<std::string>
// (text), std::int32_t (integer) or std::uint8_t / bool (8-bit). Bytes and texts start absent
// and an absent one is not packed; numbers always hold a value and are always packed. A class
// may also name its packing order with `static constexpr std::array emvTagFields()`.
//
// Beside its members a package holds a list of extra TLV entries: the packager appends them
// after the bound ones when packing and records every bound entry there when unpacking.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "sdk/mx/emv/NVSimpleTLVPackage.h"

namespace mx {

class NVAbstractEmvPackage;

// A member's value as the packager sees it: none, a number, bytes or a text.
using EmvValue = std::variant<std::monostate, std::int64_t, Bytes, std::string>;

enum class EmvKind { Bytes, Text, Integer, Byte };

// One declared binding: member name, tag (as declared, not normalised), kind and accessors.
struct EmvTagBinding {
    const char* property;
    std::int32_t tag;
    EmvKind kind;
    EmvValue (*get)(const NVAbstractEmvPackage&);
    void (*set)(NVAbstractEmvPackage&, const EmvValue&);
};

class NVAbstractEmvPackage {
  public:
    virtual ~NVAbstractEmvPackage() = default;

    // The class's bindings in declaration order; empty for a class that binds nothing (no tag-
    // map source).
    virtual std::span<const EmvTagBinding> tagBindings() const { return {}; }
    // The packing order the class names (its emvTagFields), or empty when it names none.
    virtual std::span<const std::string_view> packingOrder() const { return {}; }
    virtual const char* className() const { return "NVAbstractEmvPackage"; }
    // The binding of a member by name, or none.
    const EmvTagBinding* bindingNamed(std::string_view property) const;

    NVSimpleTLVPackage& externalPackage() { return externalPackage_; }
    const NVSimpleTLVPackage& externalPackage() const { return externalPackage_; }
    void setExternalPackage(NVSimpleTLVPackage package) { externalPackage_ = std::move(package); }
    void setExternalWithTag(std::int32_t tag, std::optional<Bytes> value);
    // The value of the first extra entry with the tag, or none.
    std::optional<Bytes> externalForTag(std::int32_t tag) const;
    // Removes the first extra entry whose tag equals `tag` as given (not normalised).
    void removeExternalByTag(std::int32_t tag);
    // One entry per tag of `tags` that has an extra entry, with the first such entry's value, in
    // the order of `tags`. The package's own list is not changed.
    NVSimpleTLVPackage setExternalInfoPackageWithTags(const std::vector<std::int32_t>& tags) const;
    // "tag:VALUE," per extra entry ("9f02:000000001000,5a:6222,"). Card data never shows: a card
    // number (5A) keeps only its last four digits, and track data (57), the online PIN block
    // (DF36) and the encrypted card-data block (DF78, which starts with the card number) show
    // only their length.
    std::string externalToString() const;

    // The bound tags in declaration order, unnormalised; none for a class that binds nothing.
    std::optional<std::vector<std::int32_t>> relativeTags() const;
    template <class P>
    static std::optional<std::vector<std::int32_t>> relativeTagsWithEmvPackageClass() {
        return P().relativeTags();
    }

  private:
    NVSimpleTLVPackage externalPackage_;
};

namespace detail {

template <class T>
struct EmvMemberPointer;
template <class C, class M>
struct EmvMemberPointer<M C::*> {
    using Class = C;
    using Member = M;
};

template <class M>
constexpr EmvKind emvKindOf() {
    if constexpr (std::is_same_v<M, std::optional<Bytes>>) {
        return EmvKind::Bytes;
    } else if constexpr (std::is_same_v<M, std::optional<std::string>>) {
        return EmvKind::Text;
    } else if constexpr (std::is_same_v<M, std::int32_t>) {
        return EmvKind::Integer;
    } else {
        static_assert(std::is_same_v<M, std::uint8_t> || std::is_same_v<M, bool>,
                      "a package member holds optional bytes, an optional text, an int32_t, a uint8_t or a bool");
        return EmvKind::Byte;
    }
}

template <auto Member>
EmvValue emvGet(const NVAbstractEmvPackage& package) {
    using P = typename EmvMemberPointer<decltype(Member)>::Class;
    using M = typename EmvMemberPointer<decltype(Member)>::Member;
    const M& m = static_cast<const P&>(package).*Member;
    if constexpr (std::is_integral_v<M>) {
        return static_cast<std::int64_t>(m);
    } else {
        if (!m) return std::monostate{};
        return *m;
    }
}

template <auto Member>
void emvSet(NVAbstractEmvPackage& package, const EmvValue& value) {
    using P = typename EmvMemberPointer<decltype(Member)>::Class;
    using M = typename EmvMemberPointer<decltype(Member)>::Member;
    M& m = static_cast<P&>(package).*Member;
    if constexpr (std::is_same_v<M, bool>) {
        if (const auto* n = std::get_if<std::int64_t>(&value)) m = *n != 0;
    } else if constexpr (std::is_integral_v<M>) {
        if (const auto* n = std::get_if<std::int64_t>(&value)) m = static_cast<M>(*n);
    } else {
        using T = typename M::value_type;
        if (const auto* v = std::get_if<T>(&value)) m = *v;
    }
}

}  // namespace detail

template <auto Member>
constexpr EmvTagBinding emvTag(const char* property, std::int32_t tag) {
    using M = typename detail::EmvMemberPointer<decltype(Member)>::Member;
    return EmvTagBinding{property, tag, detail::emvKindOf<M>(), &detail::emvGet<Member>, &detail::emvSet<Member>};
}

template <class... B>
constexpr std::array<EmvTagBinding, sizeof...(B)> emvTagTable(B... bindings) {
    return {bindings...};
}

// Base of a concrete package class: answers its bindings and names it `Self` for its table.
template <class SelfT>
class EmvPackage : public NVAbstractEmvPackage {
  public:
    std::span<const EmvTagBinding> tagBindings() const override {
        static constexpr auto table = SelfT::emvTagDefineds();
        return table;
    }
    std::span<const std::string_view> packingOrder() const override {
        if constexpr (requires { SelfT::emvTagFields(); }) {
            static constexpr auto fields = SelfT::emvTagFields();
            return fields;
        } else {
            return {};
        }
    }
    const char* className() const override { return SelfT::kClassName; }

  protected:
    using Self = SelfT;
};

}  // namespace mx

// A binding of the member `member` of the declaring package class to the EMV tag `tag`.
#define MX_EMV_TAG(member, tag) ::mx::emvTag<&Self::member>(#member, tag)
