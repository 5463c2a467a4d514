/*
 * Builds dictionary entries. Each constructor stores the tag in the form
 * NVTLVPackageUtils::transferBERTLVTag returns and records its length rule, then calls build() to
 * derive the class and constructed bit from the first tag byte.
 */
#include "sdk/mx/emv/NVEmvTag.h"

#include "sdk/mx/emv/NVTLVPackageUtils.h"

namespace mx {

NVEmvTag::NVEmvTag(std::int32_t tag, std::string name, std::int32_t tagValueType)
    : tag_(NVTLVPackageUtils::transferBERTLVTag(tag)), name_(std::move(name)), tagValueType_(tagValueType) {
    build();
}

NVEmvTag::NVEmvTag(std::int32_t tag, std::string name, std::int32_t fixLen, std::int32_t tagValueType)
    : tag_(NVTLVPackageUtils::transferBERTLVTag(tag)),
      name_(std::move(name)),
      tagValueType_(tagValueType),
      lengthModel_(kFixedLength),
      fixedLen_(fixLen) {
    build();
}

NVEmvTag::NVEmvTag(std::int32_t tag, std::string name, std::int32_t minLen, std::int32_t maxLen,
                   std::int32_t tagValueType)
    : tag_(NVTLVPackageUtils::transferBERTLVTag(tag)),
      name_(std::move(name)),
      tagValueType_(tagValueType),
      lengthModel_(kLengthRange),
      minLen_(minLen),
      maxLen_(maxLen) {
    build();
}

void NVEmvTag::build() {
    const Bytes bytes = NVTLVPackageUtils::tagBytes(tag_);
    // An empty byte list gives a first byte of 0, so the tag is classed as primitive with class 0.
    const std::uint8_t first = bytes.empty() ? 0 : bytes.front();
    // For a first byte of 0x9F (tag 9F02), 0x9F & 0x20 is 0, so the tag is primitive, and 0x9F >>
    // 6 is 2. For 0x71, bit 0x20 is set, so the tag is constructed, and 0x71 >> 6 is 1.
    tagType_ = (first & 0x20) != 0 ? 1 : 0;
    tagClass_ = first >> 6;
}

std::string NVEmvTag::description() const {
    // The tag prints in decimal, so 0x9F02 appears as 40706.
    return "Tag[" + std::to_string(tag_) + "] Name=" + name_ + ", TagType=" + std::to_string(tagType_) +
           ", ValueType=" + std::to_string(tagValueType_) + ", Class=" + std::to_string(tagClass_);
}

}  // namespace mx
