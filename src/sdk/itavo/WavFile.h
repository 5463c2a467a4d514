// Reading and writing modem waveforms as WAV files (16-bit PCM), so that a person can
// listen to a command or an answer, look at it in an editor, or feed it to another decoder.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace itavo {

struct Waveform {
    int sampleRate = 0;  // Hz
    std::vector<std::int16_t> samples;
};

// Writes mono 16-bit PCM. False when the file cannot be written.
bool writeWav(const std::string& path, int sampleRate, std::span<const std::int16_t> samples);

// Reads 16-bit PCM (the first channel when there are several). Nothing when the file is not
// such a WAV file or is cut short.
std::optional<Waveform> readWav(const std::string& path);

}  // namespace itavo
