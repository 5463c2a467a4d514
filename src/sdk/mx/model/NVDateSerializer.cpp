/*
 * Packs a Date into the 14-character text of kPattern and reads 14 ASCII digits back into a Date;
 * a refusal is an empty optional when packing and std::monostate when reading.
 */
#include "sdk/mx/model/NVDateSerializer.h"

#include <algorithm>
#include <string>

#include "platform/text/DateFormat.h"

namespace mx {

std::optional<Bytes> NVDateSerializer::pack(const Value& value) const {
    const auto* date = std::get_if<Date>(&value);
    if (date == nullptr) return std::nullopt;
    std::string text = platform::text::formatDate(kPattern, *date);
    // Any other width is refused, so the fixed 14-byte field is never sent short or long.
    if (text.size() != 14) return std::nullopt;
    return Bytes(text.begin(), text.end());
}

Value NVDateSerializer::unpack(ByteView input, std::size_t offset, std::size_t length) const {
    if (length != 14 || !holds(input, offset, length)) return std::monostate{};
    std::string text(input.begin() + static_cast<std::ptrdiff_t>(offset),
                     input.begin() + static_cast<std::ptrdiff_t>(offset + length));
    // Any character other than a digit refuses the field before the text reaches parseDate.
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::monostate{};
    }
    auto date = platform::text::parseDate(text, kPattern);
    if (!date) return std::monostate{};
    return *date;
}

}  // namespace mx
