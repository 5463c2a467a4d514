// BER-TLV tags as this SDK keeps them: a tag is a signed 32-bit integer holding the tag bytes
// big-endian (9F02 is 0x9F02), normalised to at most three bytes with filler bytes dropped.
#pragma once

#include <cstdint>

#include "sdk/mx/model/Bytes.h"

namespace mx {

class NVSimpleTLVMsg;
class NVSimpleTLVPackage;

class NVTLVPackageUtils {
  public:
    // A new empty entry (tag 0, no value) and a new empty list.
    static NVSimpleTLVMsg tlvMsg();
    static NVSimpleTLVPackage tlvPackage();

    // The normalised tag: of the three low bytes (bits 24 to 31 are ignored), every 00 and FF
    // byte dropped and the rest packed again from the low end (FF 9F 02 → 9F 02, 9F 00 → 9F).
    // A negative input is refused: "illegal input:%d" is pushed onto the shared error stack
    // and the result is -1.
    static std::int32_t transferBERTLVTag(std::int32_t tag);

    // The minimal big-endian bytes of a non-negative tag, at least one (0 → 00, 0x9F02 →
    // 9F 02); empty for a negative tag.
    static Bytes tagBytes(std::int32_t tag);
};

}  // namespace mx
