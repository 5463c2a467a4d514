// An answer frame read by offset, for the answer parsers: bytes past its end read as 0 and
// copy as nothing, so a short frame fills short fields instead of reading past its end.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "sdk/itavo/Bytes.h"
#include "sdk/itavo/HexCodec.h"
#include "sdk/itavo/SwiperResult.h"

namespace itavo {

class FrameBytes {
  public:
    FrameBytes(const std::uint8_t* d, std::size_t size) : d_(d), size_(size) {}

    int at(long i) const { return i >= 0 && static_cast<std::size_t>(i) < size_ ? d_[i] : 0; }
    std::size_t size() const { return size_; }

    // Copies up to `count` bytes from offset `from` into `dst` (capacity `cap`); returns
    // how many arrived.
    int copy(char* dst, std::size_t cap, long from, long count) const {
        if (count <= 0 || from < 0 || static_cast<std::size_t>(from) >= size_) return 0;
        std::size_t n = std::min({static_cast<std::size_t>(count), size_ - static_cast<std::size_t>(from), cap});
        std::memcpy(dst, d_ + from, n);
        return static_cast<int>(n);
    }

    // A length-prefixed field at cursor `c`: the length byte, then the field. The cursor
    // moves past both as the frame declares them.
    template <std::size_t N, typename Len>
    void lv(char (&dst)[N], Len& length, long& c) const {
        const int declared = at(c);
        length = static_cast<Len>(copy(dst, N, c + 1, declared));
        c += 1 + declared;
    }

    // The IC card's tail of a card read: the 3-byte CVM result, then field 55 behind a
    // 2-byte big-endian length.
    void cvmAndField55(SwiperResult& res, long& c) const {
        res.cvmDataLen = copy(res.cvmData, sizeof res.cvmData, c, 3);
        c += 3;
        const long length = at(c) << 8 | at(c + 1);
        c += 2;
        res.data55Len = copy(res.data55, sizeof res.data55, c, length);
        c += length;
    }

  private:
    const std::uint8_t* d_;
    std::size_t size_;
};

// Lower-case hex of the first `length` bytes of a record field (bounded by the field).
template <std::size_t N>
std::string hexOf(const char (&field)[N], int length) {
    length = std::clamp(length, 0, static_cast<int>(N));
    return bytesToHex(ByteView(reinterpret_cast<const std::uint8_t*>(field), static_cast<std::size_t>(length)));
}

}  // namespace itavo
