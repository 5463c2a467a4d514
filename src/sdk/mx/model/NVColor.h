// A display colour as it goes on the wire: one or two bytes, made from a 16-bit value or from
// the bytes read back from the reader.
#pragma once

#include <cstdint>

#include "sdk/mx/model/Bytes.h"
#include "sdk/mx/model/Result.h"

namespace mx {

class NVColor {
  public:
    // Values 0..65535 as 2 bytes, most significant first (0xF800 → F8 00); others are refused
    // with "not supported color value input!".
    static Result<NVColor> initWithValue(std::int64_t value);
    static Result<NVColor> colorWithValue(std::int64_t value) { return initWithValue(value); }
    // 1 or 2 bytes kept unchanged; none or more than 2 are refused with the same message.
    static Result<NVColor> initWithData(ByteView data);

    const Bytes& colorValue() const { return colorValue_; }
    bool operator==(const NVColor& other) const = default;

  private:
    explicit NVColor(Bytes value) : colorValue_(std::move(value)) {}
    Bytes colorValue_;
};

}  // namespace mx
