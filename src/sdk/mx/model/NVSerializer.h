// The value-codec protocol. A codec turns one field value into bytes and the bytes of one
// answer field back into a value; it holds only its fixed configuration, so one instance per
// codec class (its `instance()`) serves every field of every table on every thread.
//
// Each codec class also states (through SerializerClass), for the table compiler, the member
// kinds it packs (kPacks) and the kinds its answers can be assigned to (kUnpacks), and how the
// payload codec assigns its answer values (kAssign). A codec whose values always take the same
// number of bytes says so with `static constexpr int packedWidth(unsigned memberKind)`, so a
// fixed field of another length is refused when its table is compiled (codecWidth below).
#pragma once

#include <cstddef>
#include <optional>

#include "sdk/mx/model/Bytes.h"
#include "sdk/mx/model/Value.h"

namespace mx {

// How an unpacked value is assigned to its member: as an object of its own kind, or as a
// scalar (the value's truth, its first byte, or its signed 32-bit integer).
enum class AssignKind { Object, Boolean, Byte, Integer };

class NVSerializer {
  public:
    virtual ~NVSerializer() = default;

    // The value's bytes; nothing when the value is missing or of a kind this codec does not take.
    virtual std::optional<Bytes> pack(const Value& value) const = 0;
    // The value that `length` bytes from `offset` of `input` encode; no value (monostate) when
    // they do not. Never reads outside `input`.
    virtual Value unpack(ByteView input, std::size_t offset, std::size_t length) const = 0;

    virtual AssignKind assignKind() const { return AssignKind::Object; }

  protected:
    NVSerializer() = default;
    NVSerializer(const NVSerializer&) = default;
    NVSerializer& operator=(const NVSerializer&) = default;
};

// Base of a codec class: its one instance, and what the table compiler checks of it.
template <class Self, unsigned Packs, unsigned Unpacks, AssignKind Assign = AssignKind::Object,
          class Base = NVSerializer>
class SerializerClass : public Base {
  public:
    static constexpr unsigned kPacks = Packs;
    static constexpr unsigned kUnpacks = Unpacks;
    static constexpr AssignKind kAssign = Assign;
    static const Self& instance() {
        static const Self codec;
        return codec;
    }
    AssignKind assignKind() const override { return Assign; }

  protected:
    using Base::Base;
};

// The number of bytes `Codec` packs a member of kind `memberKind` to, and the only length it
// reads that member back from; 0 when it varies with the value.
template <class Codec>
constexpr int codecWidth(unsigned memberKind) {
    if constexpr (requires { Codec::packedWidth(memberKind); }) {
        return Codec::packedWidth(memberKind);
    } else {
        return 0;
    }
}

// Whether [offset, offset + length) lies inside `input`.
inline bool holds(ByteView input, std::size_t offset, std::size_t length) {
    return offset <= input.size() && length <= input.size() - offset;
}

}  // namespace mx
