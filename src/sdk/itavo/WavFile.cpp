#include "sdk/itavo/WavFile.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace itavo {
namespace {

void put16(std::vector<char>& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8 & 0xFF));
}
void put32(std::vector<char>& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
std::uint32_t get16(const std::vector<char>& in, std::size_t at) {
    return static_cast<std::uint8_t>(in[at]) | static_cast<std::uint32_t>(static_cast<std::uint8_t>(in[at + 1])) << 8;
}
std::uint32_t get32(const std::vector<char>& in, std::size_t at) { return get16(in, at) | get16(in, at + 2) << 16; }

}  // namespace

bool writeWav(const std::string& path, int sampleRate, std::span<const std::int16_t> samples) {
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::vector<char> out;
    out.reserve(44 + dataBytes);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    put32(out, 36 + dataBytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 1);  // mono
    put32(out, static_cast<std::uint32_t>(sampleRate));
    put32(out, static_cast<std::uint32_t>(sampleRate) * 2);
    put16(out, 2);   // bytes per frame
    put16(out, 16);  // bits per sample
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(out, dataBytes);
    for (std::int16_t s : samples) put16(out, static_cast<std::uint16_t>(s));
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(file);
}

std::optional<Waveform> readWav(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::vector<char> in{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (in.size() < 12 || std::memcmp(in.data(), "RIFF", 4) != 0 || std::memcmp(in.data() + 8, "WAVE", 4) != 0)
        return std::nullopt;
    Waveform wave;
    int channels = 0;
    bool haveFormat = false;
    std::size_t at = 12;
    while (at + 8 <= in.size()) {
        const std::uint32_t size = get32(in, at + 4);
        const std::size_t body = at + 8;
        if (size > in.size() - body) return std::nullopt;
        if (std::memcmp(in.data() + at, "fmt ", 4) == 0 && size >= 16) {
            if (get16(in, body) != 1 || get16(in, body + 14) != 16) return std::nullopt;  // 16-bit PCM only
            channels = static_cast<int>(get16(in, body + 2));
            wave.sampleRate = static_cast<int>(get32(in, body + 4));
            haveFormat = channels > 0;
        } else if (std::memcmp(in.data() + at, "data", 4) == 0) {
            if (!haveFormat) return std::nullopt;
            const std::size_t frameBytes = 2 * static_cast<std::size_t>(channels);
            for (std::size_t f = body; f + frameBytes <= body + size; f += frameBytes)
                wave.samples.push_back(static_cast<std::int16_t>(get16(in, f)));
            return wave;
        }
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

}  // namespace itavo
