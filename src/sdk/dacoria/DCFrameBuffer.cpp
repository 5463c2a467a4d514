// Command frame building.
#include "sdk/dacoria/DCFrameBuffer.h"

#include "sdk/dacoria/DCCommon.h"

namespace dacoria {

void DCFrameBuffer::clear() {
    ucData_.fill(0);
    ulDatalen_ = 0;
    overflowed_ = false;
}

void DCFrameBuffer::insert(std::uint32_t value) {
    // Once the buffer is full, every later byte is dropped, and overflowed_ stays set until
    // clear().
    if (ulDatalen_ >= kCapacity) {
        overflowed_ = true;
        return;
    }
    ucData_[ulDatalen_++] = static_cast<std::uint8_t>(value & 0xFF);
}

void DCFrameBuffer::InsertBytes(platform::ByteView bytes) {
    for (std::uint8_t b : bytes) insert(b);
}

void DCFrameBuffer::InsertCommand(std::string_view hex) {
    if (auto bytes = DCCommon::getHexBytes(hex)) InsertBytes(*bytes);
}

// There is no clear() first, so the text is appended after whatever the previous build left.
platform::Bytes DCFrameBuffer::getCommand2(std::string_view hex) {
    InsertCommand(hex);
    return bytes();
}

platform::Bytes DCFrameBuffer::GetCommand_LRC(std::string_view hex) {
    clear();
    InsertCommand(hex);
    // The check covers index 2 up to the byte before the last one inserted, so the text must
    // already end with the 03 end byte.
    insert(DCCommon::LRC_Check(ucData_, ulDatalen_));
    return bytes();
}

std::uint8_t DCFrameBuffer::nextSeq(std::int32_t& index) {
    // Example: starting from 0, SEQ runs 2, 4, …, 256, then 258, which is sent as 02. The next
    // call sees 258 > 256, restarts at 0 and gives 2.
    if (index > 256) index = 0;
    index += 2;
    return static_cast<std::uint8_t>(index & 0xFF);
}

void DCFrameBuffer::beginComputed(std::uint16_t code, std::int32_t& index) {
    clear();
    for (std::uint8_t b : {0x4C, 0x4B, 0x00, 0x00, 0x2F}) insert(b);
    insert(code >> 8);
    insert(code & 0xFF);
    insert(nextSeq(index));
}

void DCFrameBuffer::writeBcdLength() {
    // Subtracting 4 leaves out 4C 4B and the two LEN bytes. Running before finish() also leaves
    // out 03 and the check byte. Example: a count of 1238 gives l = 1234, so LEN is 12 34.
    std::uint32_t l = ulDatalen_ - 4;
    ucData_[2] = static_cast<std::uint8_t>((l / 1000) * 16 + (l / 100) % 10);
    ucData_[3] = static_cast<std::uint8_t>(((l % 100) / 10) * 16 + l % 10);
}

void DCFrameBuffer::finish() {
    insert(0x03);
    insert(DCCommon::LRC_Check(ucData_, ulDatalen_));
}

platform::Bytes DCFrameBuffer::GetCommand(std::string_view hex, std::int32_t& index) {
    auto body = DCCommon::getHexBytes(hex).value_or(platform::Bytes{});
    // A text shorter than two bytes, or one that does not convert, gives code 0000 and no data.
    std::uint16_t code = body.size() >= 2 ? static_cast<std::uint16_t>(body[0] << 8 | body[1]) : 0;
    beginComputed(code, index);
    if (body.size() > 2) InsertBytes(platform::ByteView(body).subspan(2));
    writeBcdLength();
    finish();
    return bytes();
}

}  // namespace dacoria
