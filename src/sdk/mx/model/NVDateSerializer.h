// A date as the 14 ASCII digits "yyyyMMddHHmmss" in the device's time zone; reads exactly 14
// such digits back, refusing digits that name no date (month 13, day 32, …).
#pragma once

#include "sdk/mx/model/NVSerializer.h"

namespace mx {

class NVDateSerializer : public SerializerClass<NVDateSerializer, kKindDate, kKindDate> {
  public:
    static constexpr const char* kPattern = "yyyyMMddHHmmss";
    static constexpr int packedWidth(unsigned) { return 14; }

    std::optional<Bytes> pack(const Value& value) const override;
    Value unpack(ByteView input, std::size_t offset, std::size_t length) const override;
};

}  // namespace mx
