/*
 * Collects BLE notification values into one answer frame: a value starting with the frame-start
 * byte opens it, and bytes 1 and 2 give the payload length. The frame is complete at that length
 * plus 4 bytes. take() then reports a checked frame, a check error or a length error, and always
 * clears its state through reset().
 */
#include "sdk/itavo/AnswerReassembler.h"

#include "sdk/itavo/Frame.h"

namespace itavo {

void AnswerReassembler::reset() {
    acceptData_.clear();
    accepting_ = false;
    acceptDataSumLen_ = 0;
    lengthKnown_ = false;
}

std::optional<AnswerReassembler::Outcome> AnswerReassembler::take(ByteView value) {
    if (value.empty()) return std::nullopt;
    if (!accepting_) {
        // A frame must begin with the first byte of a notification.
        if (value[0] != kAnswerFrameStart) return std::nullopt;
        acceptData_.reserve(1024);
        acceptData_.assign(value.begin(), value.end());
        accepting_ = true;
    } else {
        acceptData_.insert(acceptData_.end(), value.begin(), value.end());
    }
    if (!lengthKnown_) {
        if (acceptData_.size() < 3) return std::nullopt;  // the header is not complete yet
        // Big-endian: a header 'm', 0x00, 0x05 announces 5 payload bytes, so the whole frame is 9
        // bytes (start, two length bytes, payload, check byte).
        acceptDataSumLen_ = static_cast<std::size_t>(acceptData_[1]) << 8 | acceptData_[2];
        lengthKnown_ = true;
    }
    const std::size_t expected = acceptDataSumLen_ + 4;
    if (acceptData_.size() < expected) return std::nullopt;
    // A run that overshoots, such as 10 bytes collected for a 9-byte frame, stays lengthError and
    // all its bytes are dropped.
    Outcome out{Outcome::Kind::lengthError, {}};
    if (acceptData_.size() == expected) {
        const ByteView frame(acceptData_);
        // The last byte must equal the XOR of every byte before it, header included.
        if (xorOf(frame.first(expected - 1)) == frame[expected - 1]) {
            out.kind = Outcome::Kind::frame;
            out.frame = std::move(acceptData_);
        } else {
            out.kind = Outcome::Kind::checkError;
        }
    }
    // Runs after the move as well, so the moved-from buffer is cleared before the next frame
    // starts.
    reset();
    return out;
}

}  // namespace itavo
