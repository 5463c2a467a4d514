// The input decoder: CRC-8/MAXIM, the lead-in and end searches, FSK2 and Manchester bursts,
// bits to checked frames, and the result record's bounds. Bursts come from the emulated
// reader's modulator or are drawn here half-wave by half-wave.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <random>
#include <string>
#include <vector>

#include "sdk/mx/link/AudioInputDecoder.h"
#include "sdk/mx/link/Crc8.h"
#include "sim/readers/mx/MxAudioModem.h"
#include "tests/sdk/mx/HexBytes.h"

namespace mx {
namespace {

using test::hexBytes;
using Wave = std::vector<std::int16_t>;

// Half-waves of the given lengths, alternating in sign from positive.
Wave halfWaves(const std::vector<int>& lengths, int amplitude = 20000, int firstSign = 1) {
    Wave out;
    int sign = firstSign;
    for (int n : lengths) {
        // Each length becomes a flat run of that many samples at sign times amplitude, and the
        // sign flips after every run: halfWaves({10, 10}) is ten samples of 20000 and then ten of
        // -20000, which is one cycle of 20 samples.
        out.insert(out.end(), static_cast<std::size_t>(n), static_cast<std::int16_t>(sign * amplitude));
        sign = -sign;
    }
    return out;
}

// repeat(10, 12) gives twelve lengths of 10. Passed to halfWaves, that makes 120 samples in six
// 20-sample cycles, the cycle the lead-in cases call 2400 Hz.
std::vector<int> repeat(int length, int count) { return std::vector<int>(static_cast<std::size_t>(count), length); }

// Each byte most significant bit first, then its even-parity bit.
std::vector<std::uint8_t> frameBits(const Bytes& frame) {
    std::vector<std::uint8_t> bits;
    for (std::uint8_t b : frame) {
        for (int i = 7; i >= 0; --i) bits.push_back((b >> i) & 1);
        // The parity bit is the low bit of the count of ones, so each 9-bit group holds an even
        // number of ones. 0xA5 (10100101) has four ones and gets 0; 0x20 has one and gets 1.
        bits.push_back(std::popcount(static_cast<unsigned>(b)) & 1);
    }
    return bits;
}

// A link frame with a correct CRC around `payload`.
Bytes linkFrame(const Bytes& payload, std::uint8_t flags = 0x10, std::uint8_t kind = 0x11) {
    // Byte 2 holds the low byte of the length and byte 1 ORs the bits above 8 into the flags. The
    // length counts the kind byte as well as the payload, so an empty payload gives 01, and the
    // frame is always the payload size plus 6 bytes.
    Bytes f{0xA5, static_cast<std::uint8_t>(flags | ((payload.size() + 1) >> 8)),
            static_cast<std::uint8_t>(payload.size() + 1), kind};
    f.insert(f.end(), payload.begin(), payload.end());
    // The CRC covers the flags through the payload but not the 0xA5 start byte. It lands second to
    // last, which is where the CRC test reads it at n - 2.
    f.push_back(crc8Maxim(ByteView(f).subspan(1)));
    f.push_back(0x5A);
    return f;
}

Bytes decodeOne(const Wave& burst, NLAudioDecoder& decoder) {
    // Two thousand silent samples on each side give the start search quiet ahead of the lead-in.
    // They also leave more than the 500 silent samples after which the end search treats a tone as
    // over.
    Wave padded(2000, 0);
    padded.insert(padded.end(), burst.begin(), burst.end());
    padded.insert(padded.end(), 2000, 0);
    if (decoder.detectStartBlock(padded, 0, static_cast<int>(padded.size())) < 0) return {};
    NLDecodeResult result;
    if (decoder.decode(padded, static_cast<int>(padded.size()), result) < 1) return {};
    // result.frame(0) is a view into the local record, so it is copied into Bytes before the
    // record goes out of scope. An empty return stands for any failure: no lead-in, or no frame.
    const ByteView f = result.frame(0);
    return Bytes(f.begin(), f.end());
}

TEST(AudioCrc8, PublishedCheckValueAndTheFramesOfTheLink) {
    const std::string check = "123456789";
    // 0xA1 is the standard CRC-8/MAXIM check value for the ASCII digits 1 to 9.
    EXPECT_EQ(crc8Maxim(ByteView(reinterpret_cast<const std::uint8_t*>(check.data()), check.size())), 0xA1);
    // The CRC of a received frame covers the bytes between the start byte and the CRC.
    for (const char* hex : {"A5 20 01 11 93 5A", "A5 30 01 11 D9 5A", "A5 00 02 F2 00 47 5A",
                            "A5 60 0A 11 02 00 04 1D 08 2F 01 03 3C 8A 5A"}) {
        const Bytes frame = hexBytes(hex);
        const int n = static_cast<int>(frame.size());
        EXPECT_EQ(nl_util_get_block_CRC8(frame, n), frame[static_cast<std::size_t>(n - 2)]) << hex;
        EXPECT_EQ(nl_util_get_CCITT_CRC8(frame, 1, n - 2), frame[static_cast<std::size_t>(n - 2)]) << hex;
    }
    // Both helpers return 0 rather than a CRC here: the block helper for a three-byte input, and
    // the other one for a start index at the end of the input.
    EXPECT_EQ(nl_util_get_block_CRC8(hexBytes("A5 20 01"), 3), 0);
    EXPECT_EQ(nl_util_get_CCITT_CRC8(hexBytes("A5 20"), 2, 2), 0);
    EXPECT_EQ(nl_util_get_CCITT_CRC8(hexBytes("A5 20"), 0, 99), crc8Maxim(hexBytes("A5 20")));  // cut to the bytes
}

TEST(AudioBitsToBytes, LengthParityInversionAndCheck) {
    const Bytes six = linkFrame({}, 0x20);  // A5 20 01 11 93 5A
    std::vector<std::uint8_t> bits = frameBits(six);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bits;
        int expected;
    };
    auto withTail = [](std::vector<std::uint8_t> b, int tail) {
        b.insert(b.end(), static_cast<std::size_t>(tail), 0);
        return b;
    };
    auto inverted = bits;
    for (auto& b : inverted) b ^= 1;
    auto badParity = bits;
    // Bytes sit nine bits apart, so byte 2 starts at bit 18 and its parity bit is bit 18 + 8 = 26.
    badParity[9 * 2 + 8] ^= 1;  // the third byte's parity bit
    // Only the CRC byte differs from `six` (94 in place of 93), and frameBits recomputes each
    // parity bit. The frame therefore passes every parity check and must be turned down by the CRC
    // alone.
    auto badCrc = frameBits(hexBytes("A5 20 01 11 94 5A"));
    // A one-byte payload gives a 7-byte frame: 63 bits, plus the 8 tail bits below for 71.
    std::vector<std::uint8_t> seven = frameBits(linkFrame({0x42}));
    const std::vector<Case> cases = {
        {"59 bits: six bytes and five tail bits", withTail(bits, 5), 6},
        {"67 bits: thirteen tail bits still read as six bytes", withTail(bits, 13), 6},
        {"58 bits: N - 5 = 53 is short of six bytes", std::vector<std::uint8_t>(bits.begin(), bits.begin() + 58), -1},
        {"every bit inverted reads as the same frame", withTail(inverted, 5), 6},
        {"one parity bit wrong", withTail(badParity, 5), -1},
        {"a wrong CRC", withTail(badCrc, 5), -1},
        {"seven bytes", withTail(seven, 8), 7},
        {"13 bits: too few", std::vector<std::uint8_t>(13, 0), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh record, so `frames` counts only this call: 1 on success and 0
        // after any rejection.
        NLDecodeResult result;
        EXPECT_EQ(nl_audio_decoder_bits2bytes(c.bits, static_cast<int>(c.bits.size()), result), c.expected);
        EXPECT_EQ(result.frames, c.expected > 0 ? 1 : 0);
        if (c.expected == 6) {
            const ByteView f = result.frame(0);
            EXPECT_EQ(Bytes(f.begin(), f.end()), six);
        }
    }
}

TEST(AudioBitsToBytes, FramesThatDoNotFitTheRecordAreDroppedWhole) {
    // Three frames of 206 bytes would need 618 of the 500 bytes: the third is left out, nothing
    // is written past the record.
    NLDecodeResult result;
    // A 200-byte payload makes a 206-byte frame. Two of them fill 412 of the 500 bytes, and a
    // third would need 618.
    const Bytes big = linkFrame(Bytes(200, 0x5C));
    auto bits = frameBits(big);
    bits.insert(bits.end(), 8, 0);
    EXPECT_EQ(nl_audio_decoder_bits2bytes(bits, static_cast<int>(bits.size()), result), 206);
    EXPECT_EQ(nl_audio_decoder_bits2bytes(bits, static_cast<int>(bits.size()), result), 206);
    // The rejected third frame leaves the count at 2 and the used bytes at 412, the state after
    // the second call.
    EXPECT_EQ(nl_audio_decoder_bits2bytes(bits, static_cast<int>(bits.size()), result), -1);
    EXPECT_EQ(result.frames, 2);
    EXPECT_EQ(result.used(), 412);
    // An 86-byte frame brings the record to 412 + 86 = 498 bytes, still within 500, so it goes in
    // as the third frame.
    const Bytes small = linkFrame(Bytes(80, 0x11));
    auto smallBits = frameBits(small);
    smallBits.insert(smallBits.end(), 8, 0);
    EXPECT_EQ(nl_audio_decoder_bits2bytes(smallBits, static_cast<int>(smallBits.size()), result), 86);
    EXPECT_EQ(result.frames, 3);
    // The fourth frame is turned down: 498 + 86 = 584 is past 500, and the record already holds
    // three frames.
    EXPECT_EQ(nl_audio_decoder_bits2bytes(smallBits, static_cast<int>(smallBits.size()), result), -1);  // a fourth
}

TEST(AudioLeadIn, NineHalfWavesOfOneClassStartABurst) {
    struct Case {
        const char* name;
        Wave wave;
        int start;  // -1: no burst
        int clazz;
    };
    Wave quietThenTone(300, 0);
    const Wave tone = halfWaves(repeat(10, 12));
    // The tone follows 300 silent samples, so the expected start is 300, the first sample of the
    // tone.
    quietThenTone.insert(quietThenTone.end(), tone.begin(), tone.end());
    std::vector<int> alternating;
    // Half-waves of 10 and 13 alternate here, so no two neighbours share a length and no start is
    // found.
    for (int i = 0; i < 20; ++i) alternating.push_back(i % 2 ? 13 : 10);
    const std::vector<Case> cases = {
        {"2400 Hz: class 1", halfWaves(repeat(10, 12)), 0, 1},
        {"1000 Hz: class 3", halfWaves(repeat(24, 12)), 0, 3},
        {"half-waves of 5: class 0", halfWaves(repeat(5, 12)), 0, 0},
        {"after quiet samples", quietThenTone, 300, 1},
        {"nine half-waves in a row are enough", halfWaves(repeat(10, 9)), 0, 1},
        {"eight are not", halfWaves(repeat(10, 8)), -1, -1},
        {"10 and 13 alternating differ by 3", halfWaves(alternating), -1, -1},
        {"a weak tone", halfWaves(repeat(10, 12), 5000), -1, -1},
        {"half-waves of 30 are too long", halfWaves(repeat(30, 12)), -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NLAudioDecoder decoder;
        Wave padded = c.wave;
        padded.push_back(0);  // the last half-wave ends
        EXPECT_EQ(decoder.detectStartBlock(padded, 0, static_cast<int>(padded.size())), c.start);
        // When no burst is found, the class in the start context reads -1.
        EXPECT_EQ(decoder.startContext().clazz, c.clazz);
    }
}

TEST(AudioEndSearch, SilenceEndsToneContinues) {
    NLAudioDecoder decoder;
    const Wave silence(4000, 0);
    // A silent range returns its end, 4000. A range still in tone at its end returns -1, because
    // the burst is not over.
    EXPECT_EQ(decoder.detectEndBlock(silence, 0, 4000), 4000);
    Wave endsInTone(3000, 0);
    const Wave tone = halfWaves(repeat(10, 100));
    endsInTone.insert(endsInTone.end(), tone.begin(), tone.end());
    EXPECT_EQ(decoder.detectEndBlock(endsInTone, 0, static_cast<int>(endsInTone.size())), -1);
    // A tone that stopped more than 500 samples before the end is over.
    Wave stopped = tone;
    stopped.insert(stopped.end(), 600, 0);
    EXPECT_EQ(decoder.detectEndBlock(stopped, 0, static_cast<int>(stopped.size())), static_cast<int>(stopped.size()));
    // The empty range (0, 0) gives -1, and the arguments 50 and 40 give back 40.
    EXPECT_EQ(decoder.detectEndBlock(tone, 0, 0), -1);
    EXPECT_EQ(decoder.detectEndBlock(tone, 50, 40), 40);
}

// An FSK2 class 1 burst of `frame` in which every 0 bit is the cycle `zero` and every 1 bit the
// cycle `one` (the two half-wave lengths of each).
Wave fsk2Burst(const Bytes& frame, std::pair<int, int> zero, std::pair<int, int> one) {
    // Forty half-waves of 10 samples form a class 1 lead-in, well over the nine the start search
    // needs. Each bit then adds the two half-wave lengths of its cycle, and eight 0 bits follow
    // the frame as a tail.
    std::vector<int> lengths = repeat(10, 40);
    auto bits = frameBits(frame);
    bits.insert(bits.end(), 8, 0);
    for (auto b : bits) {
        const auto& c = b ? one : zero;
        lengths.push_back(c.first);
        lengths.push_back(c.second);
    }
    return halfWaves(lengths);
}

TEST(AudioFsk2, CycleLengthsAroundThePeriodOfA2400HzLeadIn) {
    // The lead-in's 10-sample half-waves give P = 20. A cycle counts its samples but the one at
    // its middle sign change: 0 is 17 to 23, 1 is 12 to 16.
    const Bytes frame = linkFrame(hexBytes("02 00 04 1D 08 2F 01 03 3C"), 0x60);
    struct Case {
        std::pair<int, int> zero, one;
        bool decodes;
    };
    const std::vector<Case> cases = {
        {{10, 10}, {7, 7}, true},   // 19 and 13: the emulated reader's cycles
        {{9, 9}, {6, 7}, true},     // 17 and 12
        {{12, 12}, {8, 9}, true},   // 23 and 16
        {{8, 9}, {7, 7}, false},    // a 0 of 16 reads as 1
        {{12, 13}, {7, 7}, false},  // a 0 of 24 stops the decoding
        {{10, 10}, {6, 6}, false},  // a 1 of 11 stops it
        {{10, 10}, {9, 9}, false},  // a 1 of 17 reads as 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "zero " << c.zero.first << "+" << c.zero.second << ", one " << c.one.first
                                        << "+" << c.one.second);
        NLAudioDecoder decoder;
        // decodeOne returns an empty frame on any failure, so this one comparison covers both a
        // misread bit and a decode that stopped.
        EXPECT_EQ(decodeOne(fsk2Burst(frame, c.zero, c.one), decoder) == frame, c.decodes);
    }
}

TEST(AudioDecoder, EveryLineCodeOfTheReaderRoundTrips) {
    // The fixed seed 7 makes the 250-byte random payload the same in every run. linkFrame turns it
    // into a 256-byte frame, alongside frames of 6, 17 and 26 bytes.
    std::mt19937 rng(7);
    Bytes payload(250);
    for (auto& b : payload) b = static_cast<std::uint8_t>(rng());
    const std::vector<Bytes> frames = {linkFrame({}, 0x20), linkFrame(hexBytes("02 00 06 1D 08 2F 02 30 30 03 3D")),
                                       linkFrame(payload, 0x90), linkFrame(Bytes(20, 0x42), 0x00, 0x3A)};
    struct Code {
        const char* name;
        sim::MxLineCode code;
    };
    std::vector<Code> codes;
    // The default line code is the one named FSK2 class 1. The other codes set the class, the
    // polarity, the kind, or the kind and the polarity.
    codes.push_back({"FSK2 class 1", {}});
    codes.push_back({"FSK2 class 3", {.clazz = 3}});
    codes.push_back({"FSK2 negated", {.invertPolarity = true}});
    codes.push_back({"Manchester", {.kind = sim::MxLineCode::Kind::manchester}});
    codes.push_back({"Manchester inverted", {.kind = sim::MxLineCode::Kind::manchester, .invertPolarity = true}});
    for (const auto& code : codes) {
        for (const auto& frame : frames) {
            SCOPED_TRACE(testing::Message() << code.name << ", " << frame.size() << " bytes");
            // A new decoder is built for each pair, so no lead-in context from an earlier burst
            // carries over.
            NLAudioDecoder decoder;
            EXPECT_EQ(decodeOne(sim::mxModulate(frame, code.code), decoder), frame);
        }
    }
}

TEST(AudioDecoder, ThreeManchesterFramesInOneBurstAndNoneWithoutALeadIn) {
    sim::MxLineCode manchester{.kind = sim::MxLineCode::Kind::manchester};
    const std::vector<Bytes> frames = {linkFrame({1, 2, 3}), linkFrame({4, 5}), linkFrame({6}), linkFrame({7})};
    // The 300-sample gaps are shorter than the 500 silent samples that end a tone, so the four
    // frames form one burst. The 100 leading zeros put its start at sample 100.
    Wave burst(100, 0);
    for (const auto& f : frames) {
        const Wave w = sim::mxModulate(f, manchester);
        burst.insert(burst.end(), w.begin(), w.end());
        burst.insert(burst.end(), 300, 0);
    }
    burst.insert(burst.end(), 1000, 0);
    NLAudioDecoder decoder;
    ASSERT_EQ(decoder.detectStartBlock(burst, 0, static_cast<int>(burst.size())), 100);
    NLDecodeResult result;
    // Four frames were sent, but decode reports only three.
    ASSERT_EQ(decoder.decode(burst, static_cast<int>(burst.size()), result), 3);  // the record holds three
    for (int i = 0; i < 3; ++i) {
        const ByteView f = result.frame(i);
        EXPECT_EQ(Bytes(f.begin(), f.end()), frames[static_cast<std::size_t>(i)]);
    }

    std::mt19937 rng(3);
    std::normal_distribution<double> noise(0, 9000);
    Wave hiss(50000);
    // Clamping before the cast keeps each noise value inside the int16 range, since converting an
    // out-of-range double to an integer is undefined behaviour.
    for (auto& s : hiss) s = static_cast<std::int16_t>(std::clamp(noise(rng), -32768.0, 32767.0));
    NLAudioDecoder quiet;
    // A fresh decoder that never ran the start search returns -1 from decode, even on 50000
    // samples of loud noise.
    EXPECT_EQ(quiet.decode(hiss, 50000, result), -1);  // no lead-in was ever found
    // The lead-in search's return value is not checked, and EXPECT_LT accepts both 0 and -1. The
    // check therefore only says that the hiss yields no frame, whichever way the search went.
    quiet.detectStartBlock(halfWaves(repeat(10, 12)), 0, 120);
    EXPECT_LT(quiet.decode(hiss, 50000, result), 1);
}

}  // namespace
}  // namespace mx
