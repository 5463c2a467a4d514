/*
 * Encodes one entry: the constructor and setTag normalise the tag, length() sizes the value (no
 * value counts as 0), and pack() writes the tag bytes, the length field and the value, in that
 * order.
 */
#include "sdk/mx/emv/NVSimpleTLVMsg.h"

#include "sdk/mx/emv/NVTLVPackageUtils.h"
#include "sdk/mx/model/NVISOUtils.h"

namespace mx {

NVSimpleTLVMsg::NVSimpleTLVMsg(std::int32_t tag, std::optional<Bytes> value) : value_(std::move(value)) { setTag(tag); }

void NVSimpleTLVMsg::setTag(std::int32_t tag) { tag_ = NVTLVPackageUtils::transferBERTLVTag(tag); }

Bytes NVSimpleTLVMsg::lengthField(std::size_t n) {
    if (n < 0x80) return Bytes{static_cast<std::uint8_t>(n)};
    Bytes digits;
    // Builds base-256 digits big-endian by inserting each low byte at the front; 256 gives 01 00,
    // and with its prefix 82 01 00.
    for (std::size_t v = n; v != 0; v >>= 8) digits.insert(digits.begin(), static_cast<std::uint8_t>(v & 0xFF));
    digits.insert(digits.begin(), static_cast<std::uint8_t>(0x80 | digits.size()));
    return digits;
}

Bytes NVSimpleTLVMsg::length() const { return lengthField(value_ ? value_->size() : 0); }

Bytes NVSimpleTLVMsg::pack() const {
    // A tag of -1 is the mark transferBERTLVTag leaves on a refused tag.
    if (tag_ < 0) return {};
    Bytes out = NVTLVPackageUtils::tagBytes(tag_);
    Bytes len = length();
    out.insert(out.end(), len.begin(), len.end());
    if (value_) out.insert(out.end(), value_->begin(), value_->end());
    return out;
}

std::string NVSimpleTLVMsg::hexString() const { return value_ ? NVISOUtils::hexStringWithData(*value_) : ""; }

}  // namespace mx
