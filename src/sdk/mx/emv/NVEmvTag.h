// One entry of the EMV tag dictionary: the tag, its description, the form of its value (EMV
// Book 3, section 4.3: b binary, cn compressed numeric, n numeric, ans text) and its length
// rule. The constructors normalise the tag and derive its class and constructed bit from the
// first tag byte (ISO/IEC 8825-1, 8.1.2).
#pragma once

#include <cstdint>
#include <string>

namespace mx {

class NVEmvTag {
  public:
    enum ValueType : std::int32_t { kBinary = 0, kCompressedNumeric = 1, kNumeric = 2, kText = 3 };
    enum LengthModel : std::int32_t { kFixedLength = 0, kLengthRange = 1, kAnyLength = 2 };

    NVEmvTag() = default;
    // Any length.
    NVEmvTag(std::int32_t tag, std::string name, std::int32_t tagValueType);
    // A fixed length.
    NVEmvTag(std::int32_t tag, std::string name, std::int32_t fixLen, std::int32_t tagValueType);
    // A length from minLen to maxLen, both included.
    NVEmvTag(std::int32_t tag, std::string name, std::int32_t minLen, std::int32_t maxLen, std::int32_t tagValueType);

    std::int32_t tag() const { return tag_; }
    const std::string& name() const { return name_; }
    std::int32_t tagValueType() const { return tagValueType_; }
    std::int32_t tagClass() const { return tagClass_; }  // first byte >> 6
    std::int32_t tagType() const { return tagType_; }    // 1 for a constructed tag (b6 set)
    std::int32_t lenType() const { return lengthModel_; }
    std::int32_t fixedLen() const { return fixedLen_; }
    std::int32_t maxLen() const { return maxLen_; }
    std::int32_t minLen() const { return minLen_; }
    bool isModelFixedLen() const { return lengthModel_ == kFixedLength; }
    bool isModelScopeLen() const { return lengthModel_ == kLengthRange; }

    // "Tag[40706] Name=授权金额, TagType=0, ValueType=2, Class=2"
    std::string description() const;

  private:
    void build();

    std::int32_t tag_ = 0;
    std::string name_;
    std::int32_t tagValueType_ = kBinary;
    std::int32_t lengthModel_ = kAnyLength;
    std::int32_t fixedLen_ = 0;
    std::int32_t minLen_ = 0;
    std::int32_t maxLen_ = 0;
    std::int32_t tagType_ = 0;
    std::int32_t tagClass_ = 0;
};

}  // namespace mx
