/*
 * Limit clamping and the two reads that stop for good after their first failure.
 */
#include "sdk/mx/model/NVByteBuffer.h"

namespace mx {

void NVByteBuffer::setLimit(std::uint32_t limit) {
    // The limit is never beyond the data: with 10 bytes, setLimit(20) gives 10. Position is then
    // pulled back so it never exceeds the limit.
    limit_ = limit < data_.size() ? limit : static_cast<std::uint32_t>(data_.size());
    if (position_ > limit_) position_ = limit_;
}

std::optional<std::uint8_t> NVByteBuffer::get() {
    if (failedAt_ || position_ >= limit_) {
        // Only the first failure records its position. A failure at position 0 is recorded too,
        // since the test is whether a value is present.
        if (!failedAt_) failedAt_ = position_;
        return std::nullopt;
    }
    return data_[position_++];
}

std::optional<ByteView> NVByteBuffer::get(std::size_t count) {
    if (failedAt_ || count > remaining()) {
        if (!failedAt_) failedAt_ = position_;
        return std::nullopt;
    }
    // The view points into the caller's data and is valid only while that data lives.
    ByteView out = data_.subspan(position_, count);
    position_ += static_cast<std::uint32_t>(count);
    return out;
}

}  // namespace mx
