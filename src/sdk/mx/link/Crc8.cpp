/*
 * Computes a table-driven CRC-8 with the reflected polynomial 0x8C, starting at zero with no final
 * XOR, over a byte view or a clamped sub-range of one.
 */
#include "sdk/mx/link/Crc8.h"

#include <algorithm>
#include <array>

namespace mx {

namespace {

// The standard 256-entry table of the reflected polynomial 0x8C.
constexpr std::array<std::uint8_t, 256> makeTable() {
    std::array<std::uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        auto crc = static_cast<std::uint8_t>(i);
        // Each entry is its index shifted right eight times, XORed with 0x8C whenever the bit
        // shifted out is 1.
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<std::uint8_t>((crc >> 1) ^ 0x8C) : crc >> 1;
        table[static_cast<std::size_t>(i)] = crc;
    }
    return table;
}

constexpr auto kTable = makeTable();

}  // namespace

std::uint8_t crc8Maxim(ByteView bytes) {
    std::uint8_t crc = 0;
    for (std::uint8_t b : bytes) crc = kTable[crc ^ b];
    return crc;
}

std::uint8_t nl_util_get_CCITT_CRC8(ByteView bytes, int start, int end) {
    const int last = std::min(end, static_cast<int>(bytes.size()));
    // end is exclusive and clamped to the size, e.g. start 1, end 10 on 6 bytes covers bytes 1 to
    // 5; a negative start or an empty range returns 0.
    if (start < 0 || start >= last) return 0;
    return crc8Maxim(bytes.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(last - start)));
}

std::uint8_t nl_util_get_block_CRC8(ByteView bytes, int length) {
    if (length < 4) return 0;
    // Skips the first byte and the last two, e.g. length 10 covers bytes 1 to 7; lengths below 4
    // return 0.
    return nl_util_get_CCITT_CRC8(bytes, 1, length - 2);
}

}  // namespace mx
