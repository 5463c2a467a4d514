/*
 * Reads and writes uncompressed 16-bit PCM WAV audio. writeWav lays out a fixed 44-byte mono
 * header followed by little-endian samples. WavReader checks the path, walks the RIFF chunks to
 * the fmt and then the data chunk, and hands out one sample per frame on each read until the data
 * or the file ends. readWav drains a reader into one Waveform, and describe turns the reader's
 * error into text.
 */
#include "sdk/itavo/WavFile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <limits>

namespace itavo {
namespace {

namespace fs = std::filesystem;

constexpr std::uint16_t kFormatPcm = 0x0001;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
// A data size of FFFFFFFF: the writer did not know the length (a stream); read to the end.
constexpr std::uint32_t kStreamedDataSize = 0xFFFFFFFF;
// The extensible header's sub-format for PCM: format code 0001, then the fixed tail
// 0000-0010-8000-00AA00389B71 of the format GUIDs.
constexpr std::array<std::uint8_t, 16> kPcmSubFormat = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                        0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Little-endian, low byte first: 0x1234 is written as 34 12.
void put16(std::vector<char>& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8 & 0xFF));
}
void put32(std::vector<char>& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
// Each byte is made unsigned before shifting so a byte such as 0xFF does not sign-extend into the
// upper bits.
std::uint32_t get16(const char* in) {
    return static_cast<std::uint8_t>(in[0]) | static_cast<std::uint32_t>(static_cast<std::uint8_t>(in[1])) << 8;
}
std::uint32_t get32(const char* in) { return get16(in) | get16(in + 2) << 16; }

}  // namespace

bool writeWav(const std::string& path, int sampleRate, std::span<const std::int16_t> samples) {
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::vector<char> out;
    out.reserve(44 + dataBytes);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size counts everything after its own 8 bytes, 44 − 8 = 36 header bytes plus the
    // samples: 1,000 samples give 2,000 + 36 = 2,036.
    put32(out, 36 + dataBytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(out, 16);
    put16(out, kFormatPcm);
    put16(out, 1);  // mono
    put32(out, static_cast<std::uint32_t>(sampleRate));
    // Byte rate is rate × 2 bytes per mono frame, e.g. 8,000 Hz gives 16,000.
    put32(out, static_cast<std::uint32_t>(sampleRate) * 2);
    put16(out, 2);   // bytes per frame
    put16(out, 16);  // bits per sample
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(out, dataBytes);
    for (std::int16_t s : samples) put16(out, static_cast<std::uint16_t>(s));
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    // False when the file could not be opened or the write failed; the stream's state covers both.
    return static_cast<bool>(file);
}

WavReader::WavReader(const std::string& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // Not-found is tested before the error code so a missing path gets its own error rather than
    // unreadable.
    if (status.type() == fs::file_type::not_found) {
        error_ = Error::noSuchFile;
    } else if (ec) {
        error_ = Error::unreadable;
    } else if (status.type() == fs::file_type::directory) {
        error_ = Error::directory;
    } else if (status.type() != fs::file_type::regular) {
        error_ = Error::notAFile;
    } else {
        file_.open(path, std::ios::binary);
        if (!file_)
            error_ = Error::unreadable;
        else if (!readHeader())
            dataLeft_ = 0;
    }
}

bool WavReader::readHeader() {
    file_.seekg(0, std::ios::end);
    const std::streamoff end = file_.tellg();
    file_.seekg(0);
    auto fail = [this](Error e) {
        error_ = e;
        return false;
    };
    char riff[12];
    if (!file_.read(riff, sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return fail(Error::notWav);
    bool haveFormat = false;
    while (true) {
        char header[8];
        file_.read(header, sizeof header);
        // A clean end before any data chunk: no samples to read; a partial header: cut short.
        if (file_.gcount() == 0) return fail(Error::notWav);
        if (file_.gcount() < static_cast<std::streamsize>(sizeof header)) return fail(Error::truncated);
        const std::uint32_t size = get32(header + 4);
        const std::streamoff body = file_.tellg();
        // Only a data chunk may carry the streamed size; for any other chunk FFFFFFFF is checked
        // like a real length and fails as truncated.
        const bool streamed = size == kStreamedDataSize && std::memcmp(header, "data", 4) == 0;
        if (!streamed && end - body < static_cast<std::streamoff>(size)) return fail(Error::truncated);

        if (std::memcmp(header, "data", 4) == 0) {
            // A data chunk before any fmt chunk is rejected: without the format, the frame size
            // and rate are unknown.
            if (!haveFormat) return fail(Error::notWav);
            dataLeft_ = streamed ? std::numeric_limits<std::uint64_t>::max() : size;
            return true;
        }
        if (std::memcmp(header, "fmt ", 4) == 0) {
            // The PCM fields take 16 bytes; at most 40 are read here and the rest of the chunk is
            // skipped by the seek below.
            if (size < 16) return fail(Error::notWav);
            char fmt[40] = {};
            file_.read(fmt, static_cast<std::streamsize>(std::min<std::size_t>(size, sizeof fmt)));
            const std::uint32_t tag = get16(fmt);
            const std::uint32_t bits = get16(fmt + 14);
            bool pcm16 = tag == kFormatPcm && bits == 16;
            // The extensible form passes only when the extension size at offset 16 is at least 22
            // and the sub-format at offset 24 names PCM; otherwise its format code alone fails.
            if (tag == kFormatExtensible && size >= 40 && get16(fmt + 16) >= 22)
                pcm16 = bits == 16 && std::memcmp(fmt + 24, kPcmSubFormat.data(), kPcmSubFormat.size()) == 0;
            if (!pcm16) return fail(Error::notPcm16);
            channels_ = static_cast<int>(get16(fmt + 2));
            sampleRate_ = static_cast<int>(get32(fmt + 4));
            if (channels_ <= 0 || sampleRate_ <= 0) return fail(Error::notWav);
            haveFormat = true;
        }
        // Past the chunk (a chunk of odd size is followed by a pad byte); other chunks are skipped.
        file_.seekg(std::min(body + static_cast<std::streamoff>(size) + (size & 1), end));
    }
}

// Takes as many whole frames as fit both `out` and the data left, and keeps only the first
// channel's sample of each frame.
std::size_t WavReader::read(std::span<std::int16_t> out) {
    if (error_ != Error::none || out.empty() || dataLeft_ == 0) return 0;
    const std::size_t frameBytes = 2 * static_cast<std::size_t>(channels_);
    // Stereo frames are 4 bytes: with 10 bytes left and room for 8 samples, 2 frames are read and
    // the 2 odd bytes are never returned.
    const std::size_t frames = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), dataLeft_ / frameBytes));
    buffer_.resize(frames * frameBytes);
    file_.read(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    const std::size_t got = static_cast<std::size_t>(file_.gcount()) / frameBytes;
    for (std::size_t f = 0; f < got; ++f) out[f] = static_cast<std::int16_t>(get16(buffer_.data() + f * frameBytes));
    // The end of the file ends a streamed data chunk (a last partial frame is dropped).
    dataLeft_ = got < frames ? 0 : dataLeft_ - got * frameBytes;
    return got;
}

std::string_view describe(WavReader::Error error) {
    switch (error) {
        case WavReader::Error::none:
            return "readable";
        case WavReader::Error::noSuchFile:
            return "no such file";
        case WavReader::Error::directory:
            return "a directory, not a WAV file";
        case WavReader::Error::notAFile:
            return "not a regular file";
        case WavReader::Error::unreadable:
            return "cannot be read";
        case WavReader::Error::notWav:
            return "not a WAV file";
        case WavReader::Error::notPcm16:
            return "not 16-bit PCM";
        case WavReader::Error::truncated:
            return "cut short";
    }
    // Reached only for a value outside the listed enumerators.
    return "unreadable";
}

std::optional<Waveform> readWav(const std::string& path) {
    WavReader reader(path);
    // Only an error found while opening or reading the header gives no result; a short read later
    // just ends the samples.
    if (reader.error() != WavReader::Error::none) return std::nullopt;
    Waveform wave;
    // The channel count is not kept: the samples hold one value per frame, taken from the first
    // channel.
    wave.sampleRate = reader.sampleRate();
    std::int16_t block[4096];
    for (std::size_t n; (n = reader.read(block)) > 0;) wave.samples.insert(wave.samples.end(), block, block + n);
    return wave;
}

}  // namespace itavo
