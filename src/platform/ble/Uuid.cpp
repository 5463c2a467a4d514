// Bluetooth UUID texts and values.
#include "platform/ble/Uuid.h"

#include <cstdio>
#include <cstdlib>

namespace platform::ble {
namespace {

// 00000000-0000-1000-8000-00805F9B34FB, the Bluetooth base UUID (Core Specification, Vol 3 Part B 2.5.1).
constexpr std::array<std::uint8_t, 16> kBase = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                0x80, 0x00, 0x00, 0x80, 0x5F, 0x9B, 0x34, 0xFB};

// Accepts hex digits in either case. The -1 for any other character is what makes readHex reject
// the text.
int digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads `count` bytes of hex digits from `text` into `out`; false on a non-digit.
bool readHex(std::string_view text, std::uint8_t* out, std::size_t count) {
    // Byte i comes from characters 2i and 2i+1, so callers pass at least 2*count characters. For
    // example, "1A" gives 1*16+10 = 26.
    for (std::size_t i = 0; i < count; ++i) {
        int hi = digit(text[2 * i]);
        int lo = digit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        out[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return true;
}

}  // namespace

std::optional<Uuid> Uuid::fromString(std::string_view text) {
    Uuid uuid;
    // A short form starts from the base UUID and overwrites the n bytes that end at byte 3. "180A"
    // gives n = 2 and writes 0x18, 0x0A into bytes 2 and 3. "0000180A" gives n = 4 and bytes 0..3.
    // Both therefore compare equal to the full text "0000180A-0000-1000-8000-00805F9B34FB".
    if (text.size() == 4 || text.size() == 8) {
        uuid.bytes_ = kBase;
        std::size_t n = text.size() / 2;
        if (!readHex(text, uuid.bytes_.data() + (4 - n), n)) return std::nullopt;
        // Only UUIDString() and data() use this; equality and ordering compare bytes_ alone.
        uuid.shortLength_ = static_cast<std::uint8_t>(n);
        return uuid;
    }
    if (text.size() != 36) return std::nullopt;
    // 8-4-4-4-12 groups.
    static constexpr std::size_t kGroups[] = {8, 4, 4, 4, 12};
    std::size_t at = 0;
    std::size_t out = 0;
    // Dashes must sit at offsets 8, 13, 18 and 23. Each group's digits fill the next bytes, so
    // `out` reaches exactly 16 after the five groups.
    for (std::size_t g = 0; g < 5; ++g) {
        if (g > 0) {
            if (text[at] != '-') return std::nullopt;
            ++at;
        }
        if (!readHex(text.substr(at, kGroups[g]), uuid.bytes_.data() + out, kGroups[g] / 2)) return std::nullopt;
        at += kGroups[g];
        out += kGroups[g] / 2;
    }
    return uuid;
}

// Meant for constant texts: a bad one stops the process with the text on stderr instead of
// returning.
Uuid Uuid::UUIDWithString(std::string_view text) {
    auto uuid = fromString(text);
    if (!uuid) {
        std::fprintf(stderr, "invalid UUID text in code: %.*s\n", static_cast<int>(text.size()), text.data());
        std::abort();
    }
    return *uuid;
}

std::vector<std::uint8_t> Uuid::data() const {
    // A 16-bit form returns only bytes 2 and 3, matching where fromString stored its four digits.
    if (shortLength_ == 2) return {bytes_[2], bytes_[3]};
    if (shortLength_ == 4) return {bytes_.begin(), bytes_.begin() + 4};
    return {bytes_.begin(), bytes_.end()};
}

std::string Uuid::UUIDString() const {
    if (shortLength_ == 0) return canonicalString();
    char text[9];
    if (shortLength_ == 2)
        std::snprintf(text, sizeof text, "%02X%02X", bytes_[2], bytes_[3]);
    else
        std::snprintf(text, sizeof text, "%02X%02X%02X%02X", bytes_[0], bytes_[1], bytes_[2], bytes_[3]);
    return text;
}

std::string Uuid::canonicalString() const {
    std::string text;
    text.reserve(36);
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < 16; ++i) {
        // A dash before bytes 4, 6, 8 and 10 yields the 8-4-4-4-12 digit groups.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += kDigits[bytes_[i] >> 4];
        text += kDigits[bytes_[i] & 0x0F];
    }
    return text;
}

}  // namespace platform::ble
