// Rebuilds the reader's answer frames from notification values, byte by byte, in fixed
// buffers. An answer frame: 4C, a second byte, L (binary, high byte first: the bytes from
// the marker through the payload), the marker 4F, L - 1 payload bytes, the end byte 03 and
// a check byte (exclusive-or of the bytes from the length through the payload). A frame may
// arrive over any number of values or share one with the next. Frames that fail a check are
// dropped without a report.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "platform/text/Bytes.h"

namespace dacoria {

class DCAnswerReassembler {
  public:
    static constexpr std::int32_t lengthRec = 2048;

    // Receives each payload that passed the checks; the bytes are valid during the call only.
    using Delivery = std::function<void(platform::ByteView payload)>;
    explicit DCAnswerReassembler(Delivery delivery) : delivery_(std::move(delivery)) {}

    // One notification value.
    void receive(platform::ByteView value);
    // One step of the reassembly; returns 0.
    int checkData(std::uint8_t b);
    // Back to idle with empty buffers (a new link).
    void reset();

    bool insideFrame() const { return start_ != 0; }

  private:
    Delivery delivery_;
    std::array<std::uint8_t, lengthRec> byRec_{};
    std::array<std::uint8_t, lengthRec> rec_{};
    std::int32_t indexRec_ = 0;
    std::uint8_t start_ = 0;
    std::int32_t length_ = 0;
};

}  // namespace dacoria
