/*
 * Builds the LEN-through-ETX bytes of an outgoing link frame and computes the XOR that serves as
 * its LRC.
 */
#include "sdk/mx/link/LinkFrame.h"

#include "sdk/mx/model/NVISOUtils.h"

namespace mx {

std::optional<Bytes> makeupLinkPayload(ByteView serial, ByteView cmdcode, ByteView body) {
    if (serial.empty() || cmdcode.size() < static_cast<std::size_t>(LEN_CMD)) return std::nullopt;
    // LEN counts the code, marker and serial as well as the body, so a 10-byte body gives 14,
    // written as the BCD digits 0014.
    const auto len = static_cast<std::int64_t>(body.size()) + LEN_CMD + LEN_SIGNED_SYMBOL + LEN_SERIAL;
    auto lenBytes = NVISOUtils::intToBCD(len, 4, true);
    if (!lenBytes) return std::nullopt;
    Bytes out;
    out.reserve(static_cast<std::size_t>(len) + LEN_LENGTH + LEN_ETX);
    out.insert(out.end(), lenBytes->begin(), lenBytes->end());
    // Only the first two code bytes go out; any longer code is cut.
    out.insert(out.end(), cmdcode.begin(), cmdcode.begin() + LEN_CMD);
    out.push_back(SIGNED_SYMBOL);
    // Only the serial's first byte is sent.
    out.push_back(serial[0]);
    out.insert(out.end(), body.begin(), body.end());
    out.push_back(ETX);
    return out;
}

std::uint8_t linkLRC(ByteView bytes) {
    std::uint8_t lrc = 0;
    for (std::uint8_t b : bytes) lrc ^= b;
    return lrc;
}

}  // namespace mx
