/*
 * Builds host frames and checks answer frames. Each frame is a start byte, a two-byte big-endian
 * length, the bytes it counts and an XOR check byte. The three public builders share `frame`. The
 * F2F and Bell-202 builders first pass the payload through `padded`, and the Bell-202 builder also
 * appends a 4-byte MAC that the length field includes. `findFrame` works the other way: it finds
 * the start byte, reads L, and accepts the frame only when L + 4 bytes are present and the XOR
 * matches.
 */
#include "sdk/itavo/Frame.h"

#include "sdk/itavo/CommandMac.h"

namespace itavo {
namespace {

Bytes padded(ByteView payload) {
    Bytes out(payload.begin(), payload.end());
    // A 249-byte payload becomes 253 bytes, which is outside 248..251.
    if (needsPadding(out.size())) out.resize(out.size() + 4, 0x00);
    return out;
}

std::optional<Bytes> frame(ByteView payload, std::size_t lengthField, ByteView mac) {
    // The length has only two bytes, so a larger value cannot be written.
    if (lengthField > 0xFFFF) return std::nullopt;
    Bytes out;
    out.reserve(payload.size() + mac.size() + 4);
    out.push_back(kHostFrameStart);
    out.push_back(static_cast<std::uint8_t>(lengthField >> 8));
    out.push_back(static_cast<std::uint8_t>(lengthField & 0xFF));
    out.insert(out.end(), payload.begin(), payload.end());
    out.insert(out.end(), mac.begin(), mac.end());
    // The check byte is computed before it is appended, so it covers every earlier byte but not
    // itself.
    out.push_back(xorOf(out));
    return out;
}

}  // namespace

std::uint8_t xorOf(ByteView bytes) {
    std::uint8_t x = 0;
    for (std::uint8_t b : bytes) x ^= b;
    return x;
}

std::optional<Bytes> buildHostFrame(ByteView payload) { return frame(payload, payload.size(), {}); }

std::optional<Bytes> buildF2fHostFrame(ByteView payload) {
    Bytes p = padded(payload);
    return frame(p, p.size(), {});
}

std::optional<Bytes> buildBell202HostFrame(ByteView payload, const DesKey& macKey) {
    Bytes p = padded(payload);
    // A padded payload larger than the MAC work area gives no frame.
    if (p.size() > kMacWorkArea) return std::nullopt;
    std::uint8_t mac[4];
    js_calmac(p.data(), static_cast<int>(p.size()), mac, macKey.data());
    // The length field counts the MAC as well: a 10-byte payload is written with n = 14.
    return frame(p, p.size() + 4, ByteView(mac, 4));
}

std::optional<FoundFrame> findFrame(ByteView buffer, std::uint8_t start, FrameSearch search) {
    std::size_t at = 0;
    if (search == FrameSearch::atStartOnly) {
        if (buffer.empty() || buffer[0] != start) return std::nullopt;
    } else {
        while (at < buffer.size() && buffer[at] != start) ++at;
        if (at == buffer.size()) return std::nullopt;
    }
    std::size_t remaining = buffer.size() - at;
    // Start byte, two length bytes and check byte are the minimum, so L = 0 gives a 4-byte frame.
    if (remaining < 4) return std::nullopt;
    std::size_t l = static_cast<std::size_t>(buffer[at + 1]) << 8 | buffer[at + 2];
    if (remaining < l + 4) return std::nullopt;
    // With L = 2 the XOR covers offsets 0..4 and is compared with offset 5, and the frame length
    // is 6.
    if (xorOf(buffer.subspan(at, l + 3)) != buffer[at + l + 3]) return std::nullopt;
    return FoundFrame{at, l + 4};
}

}  // namespace itavo
