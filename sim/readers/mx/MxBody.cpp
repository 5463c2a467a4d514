/*
 * Reads a request body front to back with one cursor, at_. Each read either consumes its field and
 * returns it, or marks the body failed and returns nothing, after which every read fails and
 * rest() returns nothing. byte(), number(), variable(), text() and fixedTrimmed() all go through
 * fixed(), so the bounds check lives there. mxVariable() and mxGb18030() build the same shapes for
 * answers.
 */
#include "sim/readers/mx/MxBody.h"

#include "platform/text/Encoding.h"
#include "sim/readers/mx/MxTlv.h"

namespace sim {

std::optional<Bytes> MxBody::fixed(std::size_t n) {
    // at_ never passes the body's size, so the subtraction cannot wrap; a short read consumes
    // nothing but fails the body.
    if (!ok_ || body_.size() - at_ < n) return fail<Bytes>();
    Bytes out(body_.begin() + static_cast<std::ptrdiff_t>(at_), body_.begin() + static_cast<std::ptrdiff_t>(at_ + n));
    at_ += n;
    return out;
}

std::optional<std::uint8_t> MxBody::byte() {
    auto b = fixed(1);
    if (!b) return std::nullopt;
    return (*b)[0];
}

std::optional<std::uint32_t> MxBody::number(std::size_t n) {
    // A width outside 1 to 4 fails the body without consuming anything.
    if (n < 1 || n > 4) return fail<std::uint32_t>();
    auto b = fixed(n);
    if (!b) return std::nullopt;
    std::uint32_t value = 0;
    // Big-endian: bytes 01 02 give 258.
    for (std::uint8_t x : *b) value = value << 8 | x;
    return value;
}

std::optional<Bytes> MxBody::variable() {
    auto prefix = fixed(2);
    if (!prefix) return std::nullopt;
    // The two prefix bytes stay consumed even when they are not a valid length.
    auto n = mxReadBcdLength(*prefix);
    if (!n) return fail<Bytes>();
    return fixed(*n);
}

std::optional<std::string> MxBody::text() {
    auto bytes = variable();
    if (!bytes) return std::nullopt;
    auto decoded = platform::text::decode(*bytes, platform::text::Encoding::gb18030);
    // Bytes that do not decode fail the body, though they have already been consumed.
    if (!decoded) return fail<std::string>();
    return decoded;
}

std::optional<Bytes> MxBody::fixedTrimmed(std::size_t n, std::uint8_t fill) {
    auto b = fixed(n);
    if (!b) return std::nullopt;
    while (!b->empty() && b->back() == fill) b->pop_back();
    return b;
}

Bytes MxBody::rest() {
    if (!ok_) return {};
    Bytes out(body_.begin() + static_cast<std::ptrdiff_t>(at_), body_.end());
    at_ = body_.size();
    return out;
}

Bytes mxVariable(ByteView value) {
    Bytes out = mxBcdLength(value.size());
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

std::optional<Bytes> mxGb18030(const std::string& text) {
    return platform::text::encode(text, platform::text::Encoding::gb18030);
}

}  // namespace sim
