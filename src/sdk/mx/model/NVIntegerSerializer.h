// Integer codecs: a number as `len` bytes big-endian (width 1, 2, 4 or 8), assigned to answer
// members as a signed 32-bit integer.
#pragma once

#include "sdk/mx/model/NVSerializer.h"

namespace mx {

class NVIntegerSerializer : public SerializerClass<NVIntegerSerializer, kKindNumber, kKindNumber, AssignKind::Integer> {
  public:
    NVIntegerSerializer() : NVIntegerSerializer(1) {}
    explicit NVIntegerSerializer(int len) : len_(len) {}
    static constexpr int packedWidth(unsigned) { return 1; }
    int len() const { return len_; }

    // The low `len` bytes of the number's signed 32-bit value (300 at width 1 → 2C; -1 at
    // width 2 → FF FF); nothing for a width above 4 or a value that is not a number.
    std::optional<Bytes> pack(const Value& value) const override;
    // Only when `length` equals `len` and the bytes are there: them read big-endian as an
    // unsigned number and returned as signed 32-bit; -1 for a width above 4.
    Value unpack(ByteView input, std::size_t offset, std::size_t length) const override;

  private:
    int len_;
};

class NVInteger2Serializer
    : public SerializerClass<NVInteger2Serializer, kKindNumber, kKindNumber, AssignKind::Integer, NVIntegerSerializer> {
  public:
    NVInteger2Serializer() : SerializerClass(2) {}
    static constexpr int packedWidth(unsigned) { return 2; }
};

class NVInteger4Serializer
    : public SerializerClass<NVInteger4Serializer, kKindNumber, kKindNumber, AssignKind::Integer, NVIntegerSerializer> {
  public:
    NVInteger4Serializer() : SerializerClass(4) {}
    static constexpr int packedWidth(unsigned) { return 4; }
};

// Width 8: packs nothing, reads -1 from 8 bytes. No table uses it.
class NVInteger8Serializer
    : public SerializerClass<NVInteger8Serializer, kKindNumber, kKindNumber, AssignKind::Integer, NVIntegerSerializer> {
  public:
    NVInteger8Serializer() : SerializerClass(8) {}
    static constexpr int packedWidth(unsigned) { return 8; }
};

}  // namespace mx
