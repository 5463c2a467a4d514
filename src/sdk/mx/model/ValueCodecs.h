// The small value codecs: one byte, raw bytes, boolean, packed-decimal and hexadecimal texts,
// masked account numbers, colours, and the codec that codes nothing.
#pragma once

#include "sdk/mx/model/NVSerializer.h"

namespace mx {

// A byte string unchanged, or a number as its low byte; reads exactly one byte, assigned to
// answer members as an 8-bit scalar.
class NVByteSerializer
    : public SerializerClass<NVByteSerializer, kKindNumber | kKindBytes, kKindNumber | kKindBytes, AssignKind::Byte> {
  public:
    // A number member takes one byte; a byte-string member as many as it holds.
    static constexpr int packedWidth(unsigned memberKind) { return memberKind == kKindNumber ? 1 : 0; }
    std::optional<Bytes> pack(const Value& value) const override;
    Value unpack(ByteView input, std::size_t offset, std::size_t length) const override;
};

// A byte string unchanged both ways; unpack takes the whole input (offset and length unused).
class NVByteArrSerializer : public SerializerClass<NVByteArrSerializer, kKindBytes, kKindBytes> {
  public:
    std::optional<Bytes> pack(const Value& value) const override;
    Value unpack(ByteView input, std::size_t offset, std::size_t length) const override;
};

// One byte: 01 for a number that is not 0 (and for any other present value), 00 for 0 and for
// no value, so it always packs. Reads true exactly for the byte 01 (02 and FF read false).
class NVBooleanSerializer : public SerializerClass<NVBooleanSerializer, kKindAny, kKindNumber, AssignKind::Boolean> {
  public:
    static constexpr int packedWidth(unsigned) { return 1; }
    std::optional<Bytes> pack(const Value& value) const override;
    Value unpack(ByteView input, std::size_t offset, std::size_t length) const override;
};

// Reads packed-decimal digits as upper-case hexadecimal text (12 34 → "1234", 0A → "0A").
// Packs a plain-ASCII text as its characters (no request field uses this codec).
class NVBCDStringSerializer : public SerializerClass<NVBCDStringSerializer, kKindText, kKindText> {
  public:
    std::optional<Bytes> pack(const Value& value) const override;
    Value unpack(ByteView input, std::size_t offset, std::size_t length) const override;
};

// A text of hexadecimal digits as the bytes they spell (odd counts get a leading 0); reads
// bytes as upper-case hexadecimal text.
class NVHexStringSerializer : public SerializerClass<NVHexStringSerializer, kKindText, kKindText> {
  public:
    std::optional<Bytes> pack(const Value& value) const override;
    Value unpack(ByteView input, std::size_t offset, std::size_t length) const override;
};

// Reads a masked account number: the hexadecimal digits, each E shown as "*", cut before the
// first F (62 22 EE EE EE 12 34 FF → "6222******1234"). Account numbers only come from the
// reader, so it packs nothing.
class NVAccountSerializer : public SerializerClass<NVAccountSerializer, kKindText, kKindText> {
  public:
    std::optional<Bytes> pack(const Value& value) const override;
    Value unpack(ByteView input, std::size_t offset, std::size_t length) const override;
};

// A colour as its colorValue; reads a 2-byte field as a colour made from the input's first
// 2 bytes.
class NVColorSerializer : public SerializerClass<NVColorSerializer, kKindColor, kKindColor> {
  public:
    std::optional<Bytes> pack(const Value& value) const override;
    Value unpack(ByteView input, std::size_t offset, std::size_t length) const override;
};

// Codes nothing either way (no table uses it).
class NVDefaultSerializer : public SerializerClass<NVDefaultSerializer, kKindAny, kKindAny> {
  public:
    std::optional<Bytes> pack(const Value& value) const override;
    Value unpack(ByteView input, std::size_t offset, std::size_t length) const override;
};

}  // namespace mx
