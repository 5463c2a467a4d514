/*
 * Implements the small codecs. Most unpack paths go through slice, which checks bounds, so a field
 * reaching past the input gives no value rather than a read outside it. pack gives nothing for
 * kinds a codec does not take; the boolean codec is the exception and always packs.
 */
#include "sdk/mx/model/ValueCodecs.h"

#include <algorithm>

#include "platform/log/Log.h"
#include "sdk/mx/model/NVISOUtils.h"

namespace mx {

namespace {

// The slice [offset, offset + length) of `input`, or nothing when it is not all there.
std::optional<ByteView> slice(ByteView input, std::size_t offset, std::size_t length) {
    if (!holds(input, offset, length)) return std::nullopt;
    return input.subspan(offset, length);
}

}  // namespace

std::optional<Bytes> NVByteSerializer::pack(const Value& value) const {
    if (const auto* b = std::get_if<Bytes>(&value)) return *b;
    // A number keeps only its low byte: 300 packs as 2C and -1 as FF.
    if (const auto* n = std::get_if<std::int64_t>(&value)) return Bytes{static_cast<std::uint8_t>(*n)};
    return std::nullopt;
}

Value NVByteSerializer::unpack(ByteView input, std::size_t offset, std::size_t length) const {
    // Checking offset against the size is enough here because length must be exactly 1.
    if (length != 1 || offset >= input.size()) return std::monostate{};
    return Bytes{input[offset]};
}

std::optional<Bytes> NVByteArrSerializer::pack(const Value& value) const {
    if (const auto* b = std::get_if<Bytes>(&value)) return *b;
    return std::nullopt;
}

// The offset and length are ignored; the whole input becomes the value.
Value NVByteArrSerializer::unpack(ByteView input, std::size_t, std::size_t) const {
    return Bytes(input.begin(), input.end());
}

std::optional<Bytes> NVBooleanSerializer::pack(const Value& value) const {
    if (const auto* n = std::get_if<std::int64_t>(&value)) return Bytes{static_cast<std::uint8_t>(*n != 0 ? 1 : 0)};
    // When the value is not a number, no value packs as 00 and any other kind as 01.
    return Bytes{static_cast<std::uint8_t>(std::holds_alternative<std::monostate>(value) ? 0 : 1)};
}

Value NVBooleanSerializer::unpack(ByteView input, std::size_t offset, std::size_t) const {
    if (offset >= input.size()) return std::monostate{};
    // Only 01 reads as 1; every other byte reads as 0.
    return std::int64_t{input[offset] == 0x01 ? 1 : 0};
}

std::optional<Bytes> NVBCDStringSerializer::pack(const Value& value) const {
    const auto* text = std::get_if<std::string>(&value);
    if (text == nullptr) return std::nullopt;
    // Any byte above 7F, such as part of a multi-byte UTF-8 character, refuses the whole text.
    if (std::any_of(text->begin(), text->end(), [](char c) { return static_cast<unsigned char>(c) > 0x7F; })) {
        return std::nullopt;
    }
    return Bytes(text->begin(), text->end());
}

Value NVBCDStringSerializer::unpack(ByteView input, std::size_t offset, std::size_t length) const {
    auto bytes = slice(input, offset, length);
    if (!bytes) return std::monostate{};
    // Logs both the whole input and the field at debug level before converting it.
    platform::log::debug("mx") << "unpacking " << platform::log::hex(input) << "  \n" << platform::log::hex(*bytes);
    return NVISOUtils::hexStringWithData(*bytes);
}

std::optional<Bytes> NVHexStringSerializer::pack(const Value& value) const {
    const auto* text = std::get_if<std::string>(&value);
    if (text == nullptr) return std::nullopt;
    return NVISOUtils::hexStr2Data(*text);
}

Value NVHexStringSerializer::unpack(ByteView input, std::size_t offset, std::size_t length) const {
    auto bytes = slice(input, offset, length);
    if (!bytes) return std::monostate{};
    return NVISOUtils::hexStringWithData(*bytes);
}

std::optional<Bytes> NVAccountSerializer::pack(const Value&) const { return std::nullopt; }

Value NVAccountSerializer::unpack(ByteView input, std::size_t offset, std::size_t length) const {
    auto bytes = slice(input, offset, length);
    if (!bytes) return std::monostate{};
    std::string text = NVISOUtils::hexStringWithData(*bytes);
    // Digits run left to right, so after this each E appears as "*" in its own place.
    std::replace(text.begin(), text.end(), 'E', '*');
    // Everything from the first F on is dropped: "1234FF" becomes "1234", and "FF12" becomes
    // empty.
    if (auto f = text.find('F'); f != std::string::npos) text.resize(f);
    return text;
}

std::optional<Bytes> NVColorSerializer::pack(const Value& value) const {
    if (const auto* c = std::get_if<NVColor>(&value)) return c->colorValue();
    return std::nullopt;
}

Value NVColorSerializer::unpack(ByteView input, std::size_t, std::size_t length) const {
    // The offset is ignored, so the colour always comes from the first two bytes of input; an
    // input shorter than 2 gives no value.
    if (length != 2 || input.size() < 2) return std::monostate{};
    auto color = NVColor::initWithData(input.first(2));
    // Bytes that NVColor cannot build a colour from give no value.
    if (!color) return std::monostate{};
    return color.value();
}

// Packs nothing for any value.
std::optional<Bytes> NVDefaultSerializer::pack(const Value&) const { return std::nullopt; }

// Reads no value from any input.
Value NVDefaultSerializer::unpack(ByteView, std::size_t, std::size_t) const { return std::monostate{}; }

}  // namespace mx
