/*
 * Reads one link frame field by field through the caller's read function. It skips to STX, reads
 * the BCD length and checks its range, then reads the code, marker, serial, body, ETX and LRC. The
 * result's kind records where the scan stopped and why, and the fields read so far stay filled in.
 */
#include "sdk/mx/link/NVFrameScanner.h"

#include "sdk/mx/link/LinkFrame.h"
#include "sdk/mx/model/NVISOUtils.h"
#include "sdk/mx/model/Wipe.h"

namespace mx {

ScannedFrame NVFrameScanner::scan(const Read& read, const IsClosed& isClosed) {
    ScannedFrame frame;
    // One read of `count` bytes; false ends the scan with the kind already set.
    auto next = [&](std::uint32_t count, Bytes& out) {
        auto bytes = read(count);
        if (!bytes || bytes->size() != count) {
            frame.kind = ScannedFrame::Kind::ReadFailed;
            return false;
        }
        if (isClosed()) {
            frame.kind = ScannedFrame::Kind::Closed;
            return false;
        }
        out = std::move(*bytes);
        return true;
    };

    Bytes one;
    // Bytes before STX are dropped one at a time; a failed read or a closed connection ends the
    // search with that kind.
    do {
        if (!next(1, one)) return frame;
    } while (one[0] != STX);

    Bytes len;
    if (!next(LEN_LENGTH, len)) return frame;
    // Four BCD digits; a nibble above 9 ends the number (00 6A reads as 6).
    frame.length = static_cast<int>(NVISOUtils::bcdToInt(len, 0, 4, true));
    if (frame.length > MAX_RESP_LENTH || frame.length < MIN_RESP_LENGTH) {
        frame.kind = ScannedFrame::Kind::BadLength;
        return frame;
    }

    if (!next(LEN_CMD, frame.cmd)) return frame;
    if (!next(LEN_SIGNED_SYMBOL, one)) return frame;
    frame.marker = one[0];
    if (frame.marker != SIGNED_SYMBOL && frame.marker != NOTICE_SIGNED_SYMBOL) {
        frame.kind = ScannedFrame::Kind::BadMarker;
        return frame;
    }
    if (!next(LEN_SERIAL, one)) return frame;
    frame.serial = one[0];
    // LEN counts the code, marker and serial as well as the body, so the body is whatever remains
    // after those three fixed fields.
    const auto bodyLength = static_cast<std::uint32_t>(frame.length - LEN_CMD - LEN_SIGNED_SYMBOL - LEN_SERIAL);
    if (!next(bodyLength, frame.body)) return frame;
    if (!next(LEN_ETX, one)) return frame;
    if (one[0] != ETX) {
        frame.kind = ScannedFrame::Kind::BadEtx;
        return frame;
    }
    const std::uint8_t serial[] = {frame.serial};
    auto rebuilt = makeupLinkPayload(serial, frame.cmd, frame.body);
    // The LRC byte is read even when the payload could not be rebuilt, so the frame is consumed up
    // to its end.
    if (!next(LEN_LRC, one)) return frame;
    frame.lrc = one[0];
    const bool lrcMatches = rebuilt && linkLRC(*rebuilt) == frame.lrc;
    if (rebuilt) wipeBytes(*rebuilt);  // a copy of the body, which may carry a typed password
    if (frame.marker == NOTICE_SIGNED_SYMBOL) {
        frame.kind = ScannedFrame::Kind::Notice;
    } else {
        // An answer whose payload could not be rebuilt counts as BadLrc, since lrcMatches is then
        // false.
        frame.kind = lrcMatches ? ScannedFrame::Kind::Answer : ScannedFrame::Kind::BadLrc;
    }
    return frame;
}

}  // namespace mx
