// CRC-8/MAXIM (the Dallas/Maxim 1-Wire check): polynomial x^8 + x^5 + x^4 + 1 (0x31, run
// reflected as 0x8C), initial value 0, input and output reflected, no final XOR. Check value
// 0xA1 for the text "123456789". The audio link frames and the modem frames carry it.
#pragma once

#include <cstdint>

#include "sdk/mx/model/Bytes.h"

namespace mx {

std::uint8_t crc8Maxim(ByteView bytes);

// The CRC over bytes[start] to bytes[end - 1]; 0 when start >= end. The range is cut to the
// bytes present.
std::uint8_t nl_util_get_CCITT_CRC8(ByteView bytes, int start, int end);
// The CRC of a whole received frame: over bytes[1] to bytes[length - 3], the bytes between the
// start byte and the CRC byte (at length - 2, followed by the end byte); 0 when length < 4.
std::uint8_t nl_util_get_block_CRC8(ByteView bytes, int length);

}  // namespace mx
