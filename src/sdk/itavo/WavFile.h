// Reading and writing modem waveforms as WAV files (16-bit PCM), so that a person can
// listen to a command or an answer, look at it in an editor, or feed it to another decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace itavo {

struct Waveform {
    int sampleRate = 0;  // Hz
    std::vector<std::int16_t> samples;
};

// Writes mono 16-bit PCM. False when the file cannot be written.
bool writeWav(const std::string& path, int sampleRate, std::span<const std::int16_t> samples);

// Reads the samples of a 16-bit PCM WAV file block by block, holding only the block asked
// for: the plain PCM header and the extensible one with the PCM sub-format are taken, and a
// data size of FFFFFFFF (a recording written as a stream) means "up to the end of the file".
// Of several channels only the first is read.
class WavReader {
  public:
    enum class Error {
        none,
        noSuchFile,
        directory,
        notAFile,    // a device, a pipe or another kind of file
        unreadable,  // exists but cannot be opened or read
        notWav,      // no RIFF/WAVE header, or no format or data chunk
        notPcm16,    // a format other than 16-bit integer PCM
        truncated,   // a chunk promises more bytes than the file holds
    };

    // Opens `path` and reads the header up to the samples; `error()` says why it cannot be read.
    explicit WavReader(const std::string& path);

    Error error() const { return error_; }
    int sampleRate() const { return sampleRate_; }
    int channels() const { return channels_; }

    // Reads up to out.size() samples into `out`; returns how many (0 at the end of the data,
    // or when the file cannot be read).
    std::size_t read(std::span<std::int16_t> out);

  private:
    bool readHeader();

    std::ifstream file_;
    Error error_ = Error::none;
    int sampleRate_ = 0;
    int channels_ = 0;
    std::uint64_t dataLeft_ = 0;  // bytes of sample frames still to read
    std::vector<char> buffer_;
};

// A short description of a reader error ("no such file").
std::string_view describe(WavReader::Error error);

// The whole file through a WavReader. Nothing when the file is not such a WAV file or is cut short.
std::optional<Waveform> readWav(const std::string& path);

}  // namespace itavo
