/*
 * Checks AudioFormat values and converts samples between the two encodings and to mono. Frame
 * counts and durations return 0 for an invalid format rather than dividing by a bad rate or
 * channel count. Conversions pass through signed 16-bit, with 8-bit values centred on 128.
 */
#include "platform/audio/AudioFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::audio {

// Accepts rates above 0 up to 384000 Hz and 1 to 8 channels; framesIn and nanosFor depend on this
// check.
bool AudioFormat::valid() const { return sampleRate > 0.0 && sampleRate <= 384000.0 && channels >= 1 && channels <= 8; }

std::size_t AudioFormat::framesIn(std::size_t bytes) const {
    return valid() ? bytes / static_cast<std::size_t>(bytesPerFrame()) : 0;
}

std::int64_t AudioFormat::nanosFor(std::size_t frames) const {
    if (!valid()) return 0;
    // Rounds to the nearest nanosecond. For example, 441 frames at 44100 Hz gives 441 × 1e9 /
    // 44100 = 10000000 ns.
    return static_cast<std::int64_t>(std::llround(static_cast<double>(frames) * 1e9 / sampleRate));
}

std::string AudioFormat::describe() const {
    std::string text = std::to_string(static_cast<long long>(std::llround(sampleRate))) + " Hz ";
    text += encoding == SampleEncoding::signed16 ? "s16" : "u8";
    text += channels == 1 ? " mono" : channels == 2 ? " stereo" : " " + std::to_string(channels) + " channels";
    return text;
}

std::vector<std::int16_t> toSigned16(const AudioFormat& format, std::span<const std::uint8_t> bytes) {
    std::vector<std::int16_t> out;
    if (format.encoding == SampleEncoding::unsigned8) {
        // Each byte is one sample, so the result has as many samples as there are bytes.
        out.resize(bytes.size());
        for (std::size_t i = 0; i < bytes.size(); ++i)
            out[i] = static_cast<std::int16_t>((static_cast<int>(bytes[i]) - 128) * 256);
    } else {
        // An odd trailing byte is dropped.
        out.resize(bytes.size() / 2);
        std::memcpy(out.data(), bytes.data(), out.size() * 2);  // little-endian host
    }
    return out;
}

void fromSigned16(const AudioFormat& format, std::span<const std::int16_t> samples, std::span<std::uint8_t> out) {
    if (format.encoding == SampleEncoding::unsigned8) {
        // Writes only as many samples as both spans hold; the rest of `out` is left as it was.
        const std::size_t n = std::min(samples.size(), out.size());
        // The arithmetic shift keeps the high byte. For example, −32768 >> 8 = −128, and adding
        // 128 gives 0; 32767 gives 127 + 128 = 255.
        for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>((samples[i] >> 8) + 128);
    } else {
        const std::size_t n = std::min(samples.size(), out.size() / 2);
        std::memcpy(out.data(), samples.data(), n * 2);
    }
}

std::vector<std::int16_t> toMono(std::span<const std::int16_t> interleaved, int channels, ChannelMix mix) {
    // Input with one channel or fewer comes back as a plain copy.
    if (channels <= 1) return {interleaved.begin(), interleaved.end()};
    // A trailing partial frame is dropped.
    const std::size_t frames = interleaved.size() / static_cast<std::size_t>(channels);
    std::vector<std::int16_t> out(frames);
    for (std::size_t f = 0; f < frames; ++f) {
        const std::int16_t* frame = interleaved.data() + f * static_cast<std::size_t>(channels);
        int value = frame[0];
        if (mix == ChannelMix::average) {
            int sum = 0;
            for (int c = 0; c < channels; ++c) sum += frame[c];
            // The sum is an int, so eight 16-bit samples cannot overflow it. Division truncates
            // toward zero; for example, 3 and −2 average to 0.
            value = sum / channels;
        } else if (mix == ChannelMix::difference) {
            // Reads frame[1], which exists because the return above leaves at least two channels
            // here. For example, 1000 and −1000 give 1000.
            value = (frame[0] - frame[1]) / 2;
        }
        out[f] = static_cast<std::int16_t>(value);
    }
    return out;
}

}  // namespace platform::audio
