// Linear PCM stream descriptions of the audio queues, and the sample conversions the
// simulated jack and its device models use (every format to and from signed 16-bit).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform::audio {

enum class SampleEncoding {
    signed16,   // signed 16-bit integer, little-endian in memory
    unsigned8,  // unsigned 8-bit; 0x80 is silence
};

// Packed, interleaved linear PCM, one frame per packet.
struct AudioFormat {
    double sampleRate = 0.0;  // frames per second
    SampleEncoding encoding = SampleEncoding::signed16;
    int channels = 1;
    bool bigEndian = false;  // a flag the caller sets; it changes nothing for 8-bit samples

    int bytesPerSample() const { return encoding == SampleEncoding::signed16 ? 2 : 1; }
    int bytesPerFrame() const { return bytesPerSample() * channels; }
    int bitsPerChannel() const { return 8 * bytesPerSample(); }
    bool valid() const;
    // Frames that `bytes` bytes hold (a partial frame does not count).
    std::size_t framesIn(std::size_t bytes) const;
    // The duration of `frames` frames, in nanoseconds.
    std::int64_t nanosFor(std::size_t frames) const;
    std::string describe() const;  // e.g. "8000 Hz s16 mono"

    static AudioFormat signed16(double rate, int channels = 1) { return {rate, SampleEncoding::signed16, channels}; }
    static AudioFormat unsigned8(double rate, int channels, bool bigEndian = false) {
        return {rate, SampleEncoding::unsigned8, channels, bigEndian};
    }

    bool operator==(const AudioFormat&) const = default;
};

// Interleaved samples of `format` as signed 16-bit values (8-bit samples are scaled by 256:
// 0x80 becomes 0, 0xFF 32512, 0x00 −32768).
std::vector<std::int16_t> toSigned16(const AudioFormat& format, std::span<const std::uint8_t> bytes);
// The reverse: `samples` (interleaved, `format.channels` per frame) written in `format`.
void fromSigned16(const AudioFormat& format, std::span<const std::int16_t> samples, std::span<std::uint8_t> out);

// How a device model folds several channels into one.
enum class ChannelMix {
    first,       // the left (first) channel
    average,     // the mean of all channels
    difference,  // left minus right, halved (a balanced pair driven in opposite phase)
};
std::vector<std::int16_t> toMono(std::span<const std::int16_t> interleaved, int channels, ChannelMix mix);

}  // namespace platform::audio
