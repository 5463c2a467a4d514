/*
 * Encodes and decodes BER-TLV entries and the reader's packed-decimal length prefixes. Parsing
 * walks the data with one cursor that readTag advances past each tag; mxTlvParse then reads a
 * length and a value, while mxTagList reads only tags.
 */
#include "sim/readers/mx/MxTlv.h"

namespace sim {

void mxTlvAppend(Bytes& out, std::uint32_t tag, ByteView value) {
    bool started = false;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto b = static_cast<std::uint8_t>(tag >> shift);
        // Leading zero bytes are skipped but the last byte is always written, so 0x9F02 gives 9F
        // 02 and tag 0 gives a single 00.
        if (b != 0 || started || shift == 0) {
            out.push_back(b);
            started = true;
        }
    }
    const std::size_t n = value.size();
    // Example lengths: 127 gives 7F, 200 gives 81 C8, 300 gives 82 01 2C.
    if (n < 0x80) {
        out.push_back(static_cast<std::uint8_t>(n));
    } else if (n <= 0xFF) {
        out.push_back(0x81);
        out.push_back(static_cast<std::uint8_t>(n));
    } else {
        out.push_back(0x82);
        out.push_back(static_cast<std::uint8_t>(n >> 8));
        out.push_back(static_cast<std::uint8_t>(n));
    }
    out.insert(out.end(), value.begin(), value.end());
}

namespace {

// A tag from `at`: the first byte, then, when its low five bits are all set, every following
// byte up to one without bit 8 (ISO/IEC 8825-1, 8.1.2.4); at most four bytes.
std::optional<std::uint32_t> readTag(ByteView data, std::size_t& at) {
    if (at >= data.size()) return std::nullopt;
    std::uint32_t tag = data[at++];
    // Example: 9F 02 reads 9F, sees its low five bits set, then reads 02, whose clear bit 8 ends
    // the tag, giving 0x9F02.
    if ((tag & 0x1F) != 0x1F) return tag;
    for (int n = 1; n < 4; ++n) {
        if (at >= data.size()) return std::nullopt;
        const std::uint8_t b = data[at++];
        tag = tag << 8 | b;
        if ((b & 0x80) == 0) return tag;
    }
    // A fourth byte that still has bit 8 set makes the tag invalid.
    return std::nullopt;
}

}  // namespace

std::optional<MxTlvList> mxTlvParse(ByteView data) {
    MxTlvList list;
    std::size_t at = 0;
    while (at < data.size()) {
        // A 00 where a tag would start is padding; empty data gives an empty list, not none.
        if (data[at] == 0x00) {
            ++at;
            continue;
        }
        auto tag = readTag(data, at);
        if (!tag || at >= data.size()) return std::nullopt;
        std::size_t length = data[at++];
        if (length & 0x80) {  // long form (8.1.3.5): the low bits count the length bytes
            const std::size_t count = length & 0x7F;
            // Only one or two length bytes are accepted, so a value is at most 65535 bytes; at
            // never exceeds the size here, so the subtraction cannot wrap.
            if (count == 0 || count > 2 || data.size() - at < count) return std::nullopt;
            length = 0;
            for (std::size_t i = 0; i < count; ++i) length = length << 8 | data[at++];
        }
        if (data.size() - at < length) return std::nullopt;
        list.emplace_back(*tag, Bytes(data.begin() + static_cast<std::ptrdiff_t>(at),
                                      data.begin() + static_cast<std::ptrdiff_t>(at + length)));
        at += length;
    }
    return list;
}

std::optional<std::vector<std::uint32_t>> mxTagList(ByteView data) {
    std::vector<std::uint32_t> tags;
    std::size_t at = 0;
    while (at < data.size()) {
        // Unlike mxTlvParse, zero bytes are not skipped here; each is read as a tag of its own.
        auto tag = readTag(data, at);
        if (!tag) return std::nullopt;
        tags.push_back(*tag);
    }
    return tags;
}

const Bytes* mxTlvFind(const MxTlvList& list, std::uint32_t tag) {
    for (const auto& [t, value] : list) {
        // Gives the first entry with that tag; the pointer is into list and lasts while list is
        // unchanged.
        if (t == tag) return &value;
    }
    return nullptr;
}

Bytes mxBcdLength(std::size_t count) {
    // Counts above 9999 keep only their last four digits: 12345 is written 23 45, and 37 is 00 37.
    const auto n = static_cast<unsigned>(count % 10000);
    return Bytes{static_cast<std::uint8_t>((n / 1000) << 4 | (n / 100) % 10),
                 static_cast<std::uint8_t>(((n / 10) % 10) << 4 | n % 10)};
}

std::optional<std::size_t> mxReadBcdLength(ByteView two) {
    if (two.size() != 2) return std::nullopt;
    std::size_t n = 0;
    for (std::uint8_t b : two) {
        if ((b >> 4) > 9 || (b & 0x0F) > 9) return std::nullopt;
        // Each byte adds two decimal digits: 01 28 reads as 128.
        n = n * 100 + (b >> 4) * 10 + (b & 0x0F);
    }
    return n;
}

std::optional<Bytes> mxVariableField(ByteView body) {
    if (body.size() < 2) return std::nullopt;
    auto length = mxReadBcdLength(body.first(2));
    // Bytes beyond the stated length are ignored: 00 03 AA BB CC DD gives AA BB CC.
    if (!length || body.size() - 2 < *length) return std::nullopt;
    return Bytes(body.begin() + 2, body.begin() + 2 + static_cast<std::ptrdiff_t>(*length));
}

}  // namespace sim
