/*
 * Implements the text codecs once, statically: each instance forwards here with its own encoding_,
 * so all three variants share one code path.
 */
#include "sdk/mx/model/NVStringSerializer.h"

namespace mx {

std::optional<Bytes> NVStringSerializer::pack(const Value& value, Encoding encoding) {
    const auto* text = std::get_if<std::string>(&value);
    if (text == nullptr) return std::nullopt;
    return platform::text::encode(*text, encoding);
}

Value NVStringSerializer::unpack(ByteView input, std::size_t offset, std::size_t length, Encoding encoding) {
    if (!holds(input, offset, length)) return std::monostate{};
    auto text = platform::text::decode(input.subspan(offset, length), encoding);
    // Bytes the encoding rejects give no value, as an out-of-range slice does.
    if (!text) return std::monostate{};
    return std::move(*text);
}

}  // namespace mx
