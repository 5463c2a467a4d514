// The reader thread's cut of the reader's byte stream into link frames: one call reads one
// frame, skipping bytes before STX, and says what it found. Every read goes through the given
// source (the transport), so the scanner itself never holds more than one frame.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "sdk/mx/model/Bytes.h"

namespace mx {

struct ScannedFrame {
    enum class Kind {
        ReadFailed,  // a read failed or timed out: the partial frame is abandoned
        Closed,      // the connection closed during the scan
        BadLength,   // LEN outside MIN_RESP_LENGTH..MAX_RESP_LENTH
        BadMarker,   // neither "/" nor "?"
        BadEtx,      // no ETX after the body
        Notice,      // a "?" frame (its LRC is not checked)
        BadLrc,      // an answer whose LRC does not match
        Answer,      // an answer with a matching LRC
    };
    Kind kind = Kind::ReadFailed;
    int length = 0;  // LEN as read
    Bytes cmd;
    std::uint8_t marker = 0;
    std::uint8_t serial = 0;
    Bytes body;
    std::uint8_t lrc = 0;
};

class NVFrameScanner {
  public:
    // Exactly `count` bytes, or nothing when they did not arrive.
    using Read = std::function<std::optional<Bytes>(std::uint32_t count)>;
    using IsClosed = std::function<bool()>;

    // Reads one frame. After every read the scan ends when the read failed or `isClosed` answers
    // yes. The LRC is checked against the frame rebuilt from its serial, code and body.
    static ScannedFrame scan(const Read& read, const IsClosed& isClosed);
};

}  // namespace mx
