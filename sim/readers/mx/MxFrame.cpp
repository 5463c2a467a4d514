/*
 * Builds the frames the emulated reader sends and cuts received bytes into request frames.
 * buildMxFrame packs LEN with mxBcd4, appends the fields and ETX, then adds STX in front and mxXor
 * of LEN through ETX at the end. MxFrameParser::feed checks the same layout in reverse, using
 * decimal() to read LEN back. The parser keeps unconsumed bytes in buffer_ between calls, so a
 * frame split over several feeds is completed by a later one.
 */
#include "sim/readers/mx/MxFrame.h"

#include <cstdio>

namespace sim {

std::string MxFrame::code() const {
    std::string text;
    // Room for two hex digits plus the terminating NUL that snprintf writes.
    char digits[3];
    for (std::uint8_t b : cmd) {
        std::snprintf(digits, sizeof digits, "%02X", b);
        text += digits;
    }
    return text;
}

std::optional<Bytes> mxBcd4(std::size_t value) {
    if (value > 9999) return std::nullopt;
    // d(place) takes the decimal digit at that place by dividing by ten place times, so 1234 packs
    // as bytes 12 34 and 12 as 00 12.
    const auto d = [value](int place) {
        std::size_t v = value;
        for (int i = 0; i < place; ++i) v /= 10;
        return static_cast<std::uint8_t>(v % 10);
    };
    return Bytes{static_cast<std::uint8_t>(d(3) << 4 | d(2)), static_cast<std::uint8_t>(d(1) << 4 | d(0))};
}

std::uint8_t mxXor(ByteView bytes) {
    std::uint8_t x = 0;
    for (std::uint8_t b : bytes) x ^= b;
    return x;
}

Bytes buildMxFrame(const MxFrame& frame) {
    // LEN counts body + 4; a body over 9995 bytes makes mxBcd4 refuse, and LEN becomes 99 99.
    Bytes inner = mxBcd4(frame.body.size() + 4).value_or(Bytes{0x99, 0x99});
    inner.insert(inner.end(), frame.cmd.begin(), frame.cmd.end());
    inner.push_back(frame.marker);
    inner.push_back(frame.serial);
    inner.insert(inner.end(), frame.body.begin(), frame.body.end());
    inner.push_back(kMxEtx);
    Bytes out{kMxStx};
    out.insert(out.end(), inner.begin(), inner.end());
    // The check byte covers LEN through ETX but not STX.
    out.push_back(mxXor(inner));
    return out;
}

namespace {

// The value of two BCD bytes, or nothing when a nibble is not a decimal digit.
std::optional<std::size_t> decimal(std::uint8_t hi, std::uint8_t lo) {
    const std::uint8_t nibbles[] = {static_cast<std::uint8_t>(hi >> 4), static_cast<std::uint8_t>(hi & 0x0F),
                                    static_cast<std::uint8_t>(lo >> 4), static_cast<std::uint8_t>(lo & 0x0F)};
    std::size_t value = 0;
    for (std::uint8_t n : nibbles) {
        if (n > 9) return std::nullopt;
        value = value * 10 + n;
    }
    return value;
}

}  // namespace

MxFrameParser::Result MxFrameParser::feed(ByteView bytes) {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    Result result;
    std::size_t pos = 0;
    while (true) {
        while (pos < buffer_.size() && buffer_[pos] != kMxStx) ++pos;
        // Fewer than three bytes from STX means LEN is incomplete, so they stay buffered for the
        // next feed.
        if (buffer_.size() - pos < 3) break;
        auto len = decimal(buffer_[pos + 1], buffer_[pos + 2]);
        // LEN counts code, marker and serial (4) plus the body.
        if (!len || *len < 4) {
            result.refused.emplace_back(buffer_.begin() + pos, buffer_.begin() + pos + 3);
            ++pos;
            continue;
        }
        // STX, LEN, len bytes, ETX and check byte: a 3-byte body gives LEN 7 and total 12.
        const std::size_t total = 1 + 2 + *len + 2;
        if (buffer_.size() - pos < total) break;
        const std::uint8_t* f = buffer_.data() + pos;
        const bool good =
            f[5] == kMxRequestMarker && f[3 + *len] == kMxEtx && mxXor(ByteView(f + 1, 2 + *len + 1)) == f[total - 1];
        if (!good) {
            result.refused.emplace_back(f, f + total);
            // Advancing only one byte past this STX lets a real frame that starts inside the
            // refused bytes still be found.
            ++pos;
            continue;
        }
        MxFrame frame;
        frame.cmd.assign(f + 3, f + 5);
        frame.marker = f[5];
        frame.serial = f[6];
        frame.body.assign(f + 7, f + 3 + *len);
        result.frames.push_back(std::move(frame));
        pos += total;
    }
    // Drops everything scanned, so what remains is empty or starts at an STX whose frame is not
    // yet complete.
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(pos));
    return result;
}

}  // namespace sim
