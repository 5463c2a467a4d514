// Answer frame reassembly.
#include "sdk/dacoria/DCAnswerReassembler.h"

#include <algorithm>

#include "sdk/dacoria/DCCommon.h"

namespace dacoria {
namespace {
constexpr std::uint8_t kStart = 0x4C;
constexpr std::uint8_t kAnswerMarker = 0x4F;
constexpr std::uint8_t kEnd = 0x03;
}  // namespace

void DCAnswerReassembler::receive(platform::ByteView value) {
    for (std::uint8_t b : value) {
        // Between frames, every byte is skipped until a start byte arrives. A start byte restarts
        // the position at 0, so checkData stores it at index 0.
        if (start_ == 0) {
            // Between frames only a start byte counts; it begins the frame at position 0.
            if (b != kStart) continue;
            indexRec_ = 0;
        }
        checkData(b);
        ++indexRec_;
    }
}

int DCAnswerReassembler::checkData(std::uint8_t b) {
    if (start_ == 0) {
        if (b == kStart) {
            byRec_[0] = b;
            start_ = 1;
        }
        return 0;
    }
    // A frame too long for the buffer never completes: start again with this byte.
    if (indexRec_ > lengthRec - 5) {
        byRec_.fill(0);
        indexRec_ = 0;
    }
    byRec_[static_cast<std::size_t>(indexRec_)] = b;
    if (indexRec_ == 2) {
        // Bytes 2 and 3 form L, high byte first, so 00 03 gives 3.
        length_ = b * 256;
        return 0;
    }
    if (indexRec_ == 3) {
        length_ += b;
        return 0;
    }
    // The indexRec_ >= 4 guard stops a stale length from the previous frame ending a new frame
    // before bytes 2 and 3 arrive. For L = 3: the marker is at 4, the payload at 5 and 6, the end
    // byte at 7 and the check byte at 8.
    if (indexRec_ >= 4 && indexRec_ >= length_ + 5) {
        // The check byte has arrived.
        const auto at = [&](std::int32_t i) { return byRec_[static_cast<std::size_t>(i)]; };
        bool good = at(4) == kAnswerMarker && at(length_ + 4) == kEnd &&
                    at(length_ + 5) == DCCommon::LRC_Check(byRec_, static_cast<std::uint32_t>(length_ + 5)) &&
                    length_ >= 1;
        if (good) {
            std::size_t n = static_cast<std::size_t>(length_ - 1);
            // The payload is copied into rec_ so that byRec_ can be cleared and the state reset
            // before delivery. The length_ >= 1 test keeps n from going negative.
            std::copy_n(byRec_.begin() + 5, n, rec_.begin());
            byRec_.fill(0);
            indexRec_ = 0;
            start_ = 0;
            if (delivery_) delivery_(platform::ByteView(rec_.data(), n));
            return 0;
        }
        byRec_.fill(0);
        indexRec_ = 0;
        start_ = 0;
    }
    return 0;
}

void DCAnswerReassembler::reset() {
    byRec_.fill(0);
    indexRec_ = 0;
    start_ = 0;
    length_ = 0;
}

}  // namespace dacoria
