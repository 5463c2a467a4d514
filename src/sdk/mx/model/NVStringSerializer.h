// Text codecs: a text as its bytes in a fixed character encoding (GB18030 for the reader's
// texts, ASCII or UTF-8 for the two variants no table uses).
#pragma once

#include "platform/text/Encoding.h"
#include "sdk/mx/model/NVSerializer.h"

namespace mx {

class NVStringSerializer : public SerializerClass<NVStringSerializer, kKindText, kKindText> {
  public:
    using Encoding = platform::text::Encoding;

    NVStringSerializer() : NVStringSerializer(Encoding::gb18030) {}

    // The text's bytes; nothing for another kind of value or a text the encoding cannot hold.
    std::optional<Bytes> pack(const Value& value) const override { return pack(value, encoding_); }
    // `length` bytes from `offset` decoded; nothing when they are not all there or not valid.
    Value unpack(ByteView input, std::size_t offset, std::size_t length) const override {
        return unpack(input, offset, length, encoding_);
    }
    static std::optional<Bytes> pack(const Value& value, Encoding encoding);
    static Value unpack(ByteView input, std::size_t offset, std::size_t length, Encoding encoding);

  protected:
    explicit NVStringSerializer(Encoding encoding) : encoding_(encoding) {}

  private:
    Encoding encoding_;
};

class NVGBKStringSerializer
    : public SerializerClass<NVGBKStringSerializer, kKindText, kKindText, AssignKind::Object, NVStringSerializer> {
  public:
    NVGBKStringSerializer() : SerializerClass(Encoding::gb18030) {}
};

class NVASCIIStringSerializer
    : public SerializerClass<NVASCIIStringSerializer, kKindText, kKindText, AssignKind::Object, NVStringSerializer> {
  public:
    NVASCIIStringSerializer() : SerializerClass(Encoding::ascii) {}
};

class NVUTF8StringSerializer
    : public SerializerClass<NVUTF8StringSerializer, kKindText, kKindText, AssignKind::Object, NVStringSerializer> {
  public:
    NVUTF8StringSerializer() : SerializerClass(Encoding::utf8) {}
};

}  // namespace mx
