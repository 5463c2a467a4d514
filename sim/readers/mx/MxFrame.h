// The link frame from the reader's side: it parses the host's request frames out of the bytes
// it receives and builds the answer and notice frames it sends back.
//
//   02 | LEN (BCD, body + 4) | CMD (2) | 2F or 3F | SERIAL | BODY | 03 | XOR of LEN..03
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/text/Bytes.h"

namespace sim {

using platform::Bytes;
using platform::ByteView;

inline constexpr std::uint8_t kMxStx = 0x02;
inline constexpr std::uint8_t kMxEtx = 0x03;
inline constexpr std::uint8_t kMxRequestMarker = 0x2F;  // "/"
inline constexpr std::uint8_t kMxNoticeMarker = 0x3F;   // "?"

// One frame, either way.
struct MxFrame {
    Bytes cmd;  // the two code bytes
    std::uint8_t marker = kMxRequestMarker;
    std::uint8_t serial = 0;
    Bytes body;

    // The code as four upper-case hexadecimal digits ("1D08").
    std::string code() const;
};

// The frame's bytes: LEN as the decimal digits of body + 4 packed two to a byte.
Bytes buildMxFrame(const MxFrame& frame);
// Four decimal digits in two bytes (12 → 00 12); nothing above 9999.
std::optional<Bytes> mxBcd4(std::size_t value);
std::uint8_t mxXor(ByteView bytes);

// Collects the host's bytes and cuts them into request frames. Bytes before STX are skipped;
// a frame whose LEN is not decimal, whose marker is not "/" or whose ETX or check byte is wrong
// is refused and the scan resumes after its STX.
class MxFrameParser {
  public:
    struct Result {
        std::vector<MxFrame> frames;
        std::vector<Bytes> refused;  // the bytes of each refused frame (up to the next STX tried)
    };
    Result feed(ByteView bytes);
    std::size_t buffered() const { return buffer_.size(); }
    void clear() { buffer_.clear(); }

  private:
    Bytes buffer_;
};

}  // namespace sim
