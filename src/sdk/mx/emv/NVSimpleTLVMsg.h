// One BER-TLV entry (ISO/IEC 8825-1 clause 8.1): a tag and an optional value. The entry's
// encoding is the tag's minimal bytes, the definite-form length (8.1.3) and the value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sdk/mx/model/Bytes.h"

namespace mx {

class NVSimpleTLVMsg {
  public:
    NVSimpleTLVMsg() = default;
    // The tag is normalised (NVTLVPackageUtils::transferBERTLVTag).
    NVSimpleTLVMsg(std::int32_t tag, std::optional<Bytes> value);

    std::int32_t tag() const { return tag_; }
    void setTag(std::int32_t tag);
    const std::optional<Bytes>& value() const { return value_; }
    void setValue(std::optional<Bytes> value) { value_ = std::move(value); }

    // Tag bytes, length field, value. An entry whose tag was refused (-1) has no encoding and
    // packs to empty bytes.
    Bytes pack() const;
    // The length field alone: 00 for no or an empty value; n below 128 as one byte; otherwise
    // 80|k and n in k big-endian bytes (128 → 81 80, 300 → 82 01 2C, 70000 → 83 01 11 70).
    Bytes length() const;
    // The value as upper-case hexadecimal; empty text for no value.
    std::string hexString() const;

    static Bytes lengthField(std::size_t n);

  private:
    std::int32_t tag_ = 0;
    std::optional<Bytes> value_;
};

}  // namespace mx
