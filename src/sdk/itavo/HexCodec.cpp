/*
 * Converts between hex text and bytes. `hexToBytes` and `bytesToHex` return owned values. The
 * C-style `HexToBin` and `BinToHex` write into fixed static buffers instead, with one set for the
 * namespace and a separate set for `fskcommon`. Each `boutlen` holds the byte count of its set's
 * last `HexToBin`. A returned pointer stays valid only until the next call on the same set, so the
 * two sets keep their results apart.
 */
#include "sdk/itavo/HexCodec.h"

#include "platform/text/Hex.h"

#include <algorithm>
#include <cstring>

namespace itavo {
namespace {

int nibble(char c, int previous) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    // A non-digit repeats the nibble from the previous pair. In a first pair "4G" the low nibble
    // stays at its initial 0, giving 0x40.
    return previous;  // not a digit: the nibble keeps its last value
}

// Converts up to `capacity` byte pairs of `text` into `out`; returns the pairs converted.
std::size_t convertPairs(std::string_view text, unsigned char* out, std::size_t capacity) {
    // An odd trailing character is ignored: "abc" gives the single byte 0xab. Text beyond
    // `capacity` pairs is also dropped.
    std::size_t pairs = std::min(text.size() / 2, capacity);
    int high = 0;
    int low = 0;
    // `high` and `low` carry over from pair to pair, which is what lets `nibble` fall back to the
    // previous value.
    for (std::size_t i = 0; i < pairs; ++i) {
        high = nibble(text[2 * i], high);
        low = nibble(text[2 * i + 1], low);
        out[i] = static_cast<unsigned char>(high << 4 | low);
    }
    return pairs;
}

// Writes up to (capacity - 1) / 2 bytes as hex plus a NUL.
void writeHex(const unsigned char* bytes, int offset, int n, char* out, std::size_t capacity) {
    // One character is kept for the NUL and each byte needs two characters. A null pointer or n ≤
    // 0 writes an empty string.
    std::size_t count =
        n > 0 && bytes != nullptr ? std::min<std::size_t>(static_cast<std::size_t>(n), (capacity - 1) / 2) : 0;
    // A negative offset reads from the start of `bytes`.
    const std::string text = count > 0 ? bytesToHex(ByteView(bytes + std::max(offset, 0), count)) : std::string();
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
}

unsigned char bout[kHexBinCapacity];
char hout[kHexTextCapacity];
unsigned char fskBout[kFskBinCapacity];
char fskHout[kFskTextCapacity];

}  // namespace

int boutlen = 0;

Bytes hexToBytes(std::string_view text) {
    // The output is sized at half the text length, so every whole pair is converted.
    Bytes out(text.size() / 2);
    convertPairs(text, out.data(), out.size());
    return out;
}

std::string bytesToHex(ByteView bytes) { return platform::text::toHex(bytes, platform::text::HexCase::lower); }

const unsigned char* HexToBin(const char* text) {
    // Null text converts nothing and sets `boutlen` to 0.
    boutlen = static_cast<int>(convertPairs(text ? std::string_view(text) : std::string_view(), bout, sizeof bout));
    return bout;
}

const char* BinToHex(const unsigned char* bytes, int offset, int n) {
    writeHex(bytes, offset, n, hout, sizeof hout);
    return hout;
}

namespace fskcommon {

int boutlen = 0;

const unsigned char* HexToBin(const char* text) {
    boutlen =
        static_cast<int>(convertPairs(text ? std::string_view(text) : std::string_view(), fskBout, sizeof fskBout));
    return fskBout;
}

const char* BinToHex(const unsigned char* bytes, int offset, int n) {
    writeHex(bytes, offset, n, fskHout, sizeof fskHout);
    return fskHout;
}

}  // namespace fskcommon
}  // namespace itavo
