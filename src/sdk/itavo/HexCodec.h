// The SDK's hexadecimal conversions. Inside the SDK payloads travel as lower-case hex text
// (two digits a byte, no separators); these turn that text into bytes and back.
//
// `HexToBin`/`BinToHex` and their Bell-202 twins keep the SDK's contract: the result lives
// in one process-wide buffer that the next call of the same operation overwrites, so a
// caller copies it or uses it at once. New code uses `hexToBytes`/`bytesToHex`, which
// return values.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "sdk/itavo/Bytes.h"

namespace itavo {

// Converts pairs of hexadecimal digits; an odd last character is ignored. A character that
// is not a digit keeps its nibble at the value the same nibble had in the previous pair
// (0 in the first pair).
Bytes hexToBytes(std::string_view text);
// Two lower-case digits a byte.
std::string bytesToHex(ByteView bytes);

// Capacities of the process-wide buffers.
inline constexpr std::size_t kHexBinCapacity = 4096;   // bytes of `HexToBin`
inline constexpr std::size_t kHexTextCapacity = 4096;  // characters of `BinToHex`, NUL included
inline constexpr std::size_t kFskBinCapacity = 512;    // bytes of fskcommon::HexToBin
inline constexpr std::size_t kFskTextCapacity = 4100;  // characters of fskcommon::BinToHex

// Byte count of the last `HexToBin`.
extern int boutlen;

// Converts `text` into the process-wide 4,096-byte buffer and returns it; `boutlen` is the
// text length / 2. Text beyond 8,192 digits is cut: only the first 4,096 bytes are
// converted and `boutlen` says so. Bytes beyond the count keep earlier contents.
const unsigned char* HexToBin(const char* text);
// Writes `n` bytes from `bytes + offset` as lower-case hex into the process-wide buffer,
// NUL-terminated. More than 2,047 bytes are cut to 2,047 (the buffer's size).
const char* BinToHex(const unsigned char* bytes, int offset, int n);

namespace fskcommon {

// Byte count of the last fskcommon::HexToBin.
extern int boutlen;

// As ::itavo::HexToBin, over a 512-byte buffer (text beyond 1,024 digits is cut).
const unsigned char* HexToBin(const char* text);
// As ::itavo::BinToHex, over a 4,100-character buffer (more than 2,049 bytes are cut).
const char* BinToHex(const unsigned char* bytes, int offset, int n);

}  // namespace fskcommon

}  // namespace itavo
