// Reassembles the reader's answer frames from BLE notification values: a frame starts with
// 'm' as the first byte of a value, announces its length in bytes 1 and 2, and ends with the
// XOR of all its other bytes. Values that follow are appended until the announced length is
// reached; a longer run, or a wrong XOR byte, is reported and dropped.
//
// A frame whose first value is shorter than its 3 header bytes keeps collecting until the
// header is complete. Not thread-safe: the controller calls it from its queue and resets it
// under its own lock.
#pragma once

#include <cstddef>
#include <optional>

#include "sdk/itavo/Bytes.h"

namespace itavo {

class AnswerReassembler {
  public:
    struct Outcome {
        enum class Kind { frame, lengthError, checkError };
        Kind kind;
        Bytes frame;  // the whole frame (header and check byte included) for `frame`
    };

    // Takes one notification value; returns what it completed, if anything. A value that
    // does not start with 'm' while no frame is in progress is dropped.
    std::optional<Outcome> take(ByteView value);
    // Drops a frame in progress.
    void reset();
    bool accepting() const { return accepting_; }

  private:
    Bytes acceptData_;
    bool accepting_ = false;
    std::size_t acceptDataSumLen_ = 0;  // payload length the header announces
    bool lengthKnown_ = false;
};

}  // namespace itavo
