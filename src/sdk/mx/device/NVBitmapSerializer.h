// Images for the reader's display: an image packs as 1-bit rows, the layout the printer uses
// too (row bytes = width / 8 rounded up; dot x in byte x / 8 of its row at bit 7 − x mod 8; a set
// bit is a dark dot: grey = 0.3 R + 0.59 G + 0.11 B, truncated, 95 or less). Answers are
// decoded as PNG.
#pragma once

#include "sdk/mx/model/NVSerializer.h"

namespace mx {

class NVBitmapSerializer : public SerializerClass<NVBitmapSerializer, kKindImage, kKindImage> {
  public:
    // Decoded images are at most this many pixels; larger claims are refused unread.
    static constexpr std::uint64_t kMaxPixels = 1u << 20;

    // Nothing for a value that is not an image, or an image without pixels.
    std::optional<Bytes> pack(const Value& value) const override;
    // The whole input as a PNG image (offset and length unused); nothing when it is none.
    Value unpack(ByteView input, std::size_t offset, std::size_t length) const override;

    // The dark-dot test of one RGBA pixel.
    static bool isDark(std::uint8_t r, std::uint8_t g, std::uint8_t b);
};

}  // namespace mx
