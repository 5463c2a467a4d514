// The build buffer of one command frame (application to reader): 4C 4B, LEN (four BCD
// digits counting the bytes from the separator through the last data byte), the separator
// 2F, the command code, SEQ, the data, the end byte 03 and the check byte. A frame is built
// in place in 1024 bytes; each builder has a buffer of its own.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/text/Bytes.h"

namespace dacoria {

class DCFrameBuffer {
  public:
    static constexpr std::size_t kCapacity = 1024;

    // Zeroes the buffer and its count.
    void clear();
    // Appends the low byte of `value`. Past the capacity nothing is stored and the buffer
    // counts as overflowed until it is cleared.
    void insert(std::uint32_t value);
    // Appends the bytes the hexadecimal text encodes (DCCommon::getHexBytes).
    void InsertCommand(std::string_view hex);
    void InsertBytes(platform::ByteView bytes);
    // Appends and returns the whole buffer so far.
    platform::Bytes getCommand2(std::string_view hex);
    platform::Bytes GetAppendCommand(std::string_view hex) { return getCommand2(hex); }
    // Clears, appends a whole frame's text up to its end byte, appends the check byte and
    // returns the frame.
    platform::Bytes GetCommand_LRC(std::string_view hex);
    platform::Bytes getCommand(std::string_view hex) { return GetCommand_LRC(hex); }
    // A computed frame from a text of the two code bytes and the data, with SEQ taken from
    // `index` (advanced as every computed frame advances it).
    platform::Bytes GetCommand(std::string_view hex, std::int32_t& index);

    // The computed frame's steps.
    // 4C 4B, a LEN placeholder, 2F, the code and SEQ.
    void beginComputed(std::uint16_t code, std::int32_t& index);
    // LEN := BCD of (count - 4).
    void writeBcdLength();
    // 03 and the check byte.
    void finish();

    // Advances the sequence counter: above 256 it restarts at 0; then it grows by 2.
    static std::uint8_t nextSeq(std::int32_t& index);

    std::uint32_t size() const { return ulDatalen_; }
    bool overflowed() const { return overflowed_; }
    std::uint8_t& at(std::size_t i) { return ucData_[i]; }
    platform::Bytes bytes() const { return platform::Bytes(ucData_.begin(), ucData_.begin() + ulDatalen_); }

  private:
    std::array<std::uint8_t, kCapacity> ucData_{};
    std::uint32_t ulDatalen_ = 0;
    bool overflowed_ = false;
};

}  // namespace dacoria
