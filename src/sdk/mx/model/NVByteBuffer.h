// A read cursor over outside bytes. Every read checks the bytes left first; the first read that
// would pass `limit` fails, records its position, and every later read fails too, so a parser
// can read field after field and look at `failed()` once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "sdk/mx/model/Bytes.h"

namespace mx {

class NVByteBuffer {
  public:
    // A cursor on `data` (which must outlive it) at position 0 with the limit at its end.
    static NVByteBuffer wrapWithData(ByteView data) { return NVByteBuffer(data); }

    explicit NVByteBuffer(ByteView data) : data_(data), limit_(static_cast<std::uint32_t>(data.size())) {}

    ByteView data() const { return data_; }
    std::uint32_t position() const { return position_; }
    std::uint32_t limit() const { return limit_; }
    // Both setters keep position ≤ limit ≤ the data's length.
    void setPosition(std::uint32_t position) { position_ = position < limit_ ? position : limit_; }
    void setLimit(std::uint32_t limit);

    // The byte at the position, then the position moves on by one; nothing past the limit.
    std::optional<std::uint8_t> get();
    // The next `count` bytes as a view into the data; nothing when fewer remain.
    std::optional<ByteView> get(std::size_t count);

    std::uint32_t remaining() const { return limit_ - position_; }
    bool hasRemaining() const { return position_ < limit_; }

    // Whether a read has failed, and the position at which the first one did.
    bool failed() const { return failedAt_.has_value(); }
    std::optional<std::uint32_t> failedAt() const { return failedAt_; }

  private:
    ByteView data_;
    std::uint32_t position_ = 0;
    std::uint32_t limit_;
    std::optional<std::uint32_t> failedAt_;
};

}  // namespace mx
