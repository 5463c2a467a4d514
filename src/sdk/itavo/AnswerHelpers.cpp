/*
 * These helpers read fields out of kept answer frames by offset. dataLength reads the big-endian
 * length at bytes 7–8, and slice copies a range clipped to the answer, returning an empty result
 * when the range starts past the end. The public helpers use these two, or fixed offsets after a
 * size check.
 */
#include "sdk/itavo/AnswerHelpers.h"

#include "sdk/itavo/HexCodec.h"

#include <algorithm>
#include <cstring>

namespace itavo {
namespace {

// Bytes 0x01 0x2C give 300; callers first check that the answer holds at least 9 bytes.
std::size_t dataLength(ByteView answer) { return static_cast<std::size_t>(answer[7]) << 8 | answer[8]; }

Bytes slice(ByteView answer, std::size_t from, std::size_t count) {
    if (from >= answer.size()) return {};
    count = std::min(count, answer.size() - from);
    return Bytes(answer.begin() + static_cast<long>(from), answer.begin() + static_cast<long>(from + count));
}

}  // namespace

int GetEnPinData(ByteView answer, std::span<std::uint8_t> pin) {
    if (answer.size() < 9) return 0;
    // A declared length longer than the bytes present is cut to what the answer holds.
    Bytes data = slice(answer, 9, dataLength(answer));
    std::size_t n = std::min(data.size(), pin.size());
    std::copy_n(data.begin(), n, pin.begin());
    return static_cast<int>(n);
}

En23CiDao getEn23CiDao(ByteView answer) {
    En23CiDao out;
    if (answer.size() < 9) return out;
    const std::size_t n = dataLength(answer);
    out.tracks = slice(answer, 9, n);
    out.pan = slice(answer, 9 + n, 8);
    // The random's length byte follows the 8 PAN bytes at 17+n. For n=16 it is read at 33 and the
    // random starts at 34, so the answer must be longer than 34 bytes.
    if (n + 18 < answer.size()) out.random = slice(answer, 18 + n, answer[17 + n]);
    return out;
}

bool GetExtKsnRetData(ByteView kept, std::array<std::uint8_t, 8>& ksn, std::array<std::uint8_t, 10>& hardNo) {
    if (kept.size() < 27) return false;
    std::copy_n(kept.begin() + 9, 8, ksn.begin());
    std::copy_n(kept.begin() + 17, 10, hardNo.begin());
    return true;
}

std::string GetKsnRetData(ByteView kept, int length) {
    // A zero or negative length gives an empty string.
    std::size_t n = length > 0 ? std::min(kept.size(), static_cast<std::size_t>(length)) : 0;
    return bytesToHex(kept.first(n));
}

void SetNullToRetData(std::span<std::uint8_t> kept) {
    std::fill_n(kept.begin(), std::min<std::size_t>(25, kept.size()), 0);
}

std::string HexValue(const std::uint8_t* bytes, int count) {
    // A null pointer or a non-positive count gives an empty string.
    if (bytes == nullptr || count <= 0) return {};
    return bytesToHex(ByteView(bytes, static_cast<std::size_t>(count)));
}

}  // namespace itavo
