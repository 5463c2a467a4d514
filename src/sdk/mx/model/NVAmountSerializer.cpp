/*
 * Turns Decimal yuan into ASCII fen text and back. Wrong value kinds are reported on the shared
 * error stack.
 */
#include "sdk/mx/model/NVAmountSerializer.h"

#include <string>

#include "platform/text/Encoding.h"
#include "sdk/mx/model/NVExceptionErrorStack.h"

namespace mx {

std::optional<Bytes> NVAmountSerializer::pack(const Value& value) const {
    const auto* amount = std::get_if<Decimal>(&value);
    if (amount == nullptr) {
        NVExceptionErrorStack::sharedInstance().pushReason(
            std::string("IllegalArgumentException:NVAmountSerializer not support type:") + valueClassName(value));
        return std::nullopt;
    }
    // Scaling by 100 and then rounding to two places gives 12.34 → 1234 and 1.2345 → 123.45.
    Decimal fen = amount->scaledByPowerOf10(2).rounded(2);
    // A not-a-number amount gives nothing, and unlike a wrong kind, it pushes no reason.
    if (fen.isNaN()) return std::nullopt;
    std::string text = fen.toString();
    return Bytes(text.begin(), text.end());
}

Value NVAmountSerializer::unpack(ByteView input, std::size_t offset, std::size_t length) const {
    if (!holds(input, offset, length)) return std::monostate{};
    auto text = platform::text::decode(input.subspan(offset, length), platform::text::Encoding::utf8);
    if (!text) return Decimal::notANumber();
    // Bytes that are not UTF-8 read as not-a-number rather than no value. "1234" parses to 1234
    // and divided by 100 gives 12.34.
    return Decimal::parse(*text).divided(Decimal::fromInt(100), 2);
}

}  // namespace mx
