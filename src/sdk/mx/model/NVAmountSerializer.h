// An amount in yuan as the ASCII text of its value in fen (12.34 → "1234", 1.2345 → "123.45");
// reads such text back divided by 100. Only exact decimals are amounts: any other value is
// refused and the refusal is pushed onto the error stack. No table uses this codec.
#pragma once

#include "sdk/mx/model/NVSerializer.h"

namespace mx {

class NVAmountSerializer : public SerializerClass<NVAmountSerializer, kKindDecimal, kKindDecimal> {
  public:
    std::optional<Bytes> pack(const Value& value) const override;
    // Text that is no number reads as the decimal not-a-number.
    Value unpack(ByteView input, std::size_t offset, std::size_t length) const override;
};

}  // namespace mx
