// Waveform files, and proof that the Bell-202 modulator speaks real Bell 202: an independent
// decoder (the Debian package minimodem, `minimodem --rx 1200`: 1,200 Hz mark, 2,200 Hz
// space, 1,200 bit/s, start bit, 8 data bits LSB first, stop bit) reads the frames back.
#include "sdk/itavo/HexCodec.h"
#include "sdk/itavo/Modems.h"
#include "sdk/itavo/WavFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace itavo {
namespace {

namespace fs = std::filesystem;

fs::path tempFile(const std::string& name) {
    return fs::temp_directory_path() / ("itavo-" + std::to_string(::getpid()) + "-" + name);
}

std::optional<fs::path> findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        fs::path candidate = fs::path(dir) / name;
        if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

TEST(WavFile, WritesAndReadsSixteenBitPcm) {
    const fs::path file = tempFile("roundtrip.wav");
    const std::vector<std::int16_t> samples = {0, 1, -1, 32767, -32768, 1234};
    ASSERT_TRUE(writeWav(file.string(), 8000, samples));
    EXPECT_EQ(fs::file_size(file), 44 + samples.size() * 2);
    auto back = readWav(file.string());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->sampleRate, 8000);
    EXPECT_EQ(back->samples, samples);

    // Cut short, or not a WAV file at all: nothing.
    fs::resize_file(file, 40);
    EXPECT_FALSE(readWav(file.string()));
    std::ofstream(file, std::ios::trunc) << "not audio";
    EXPECT_FALSE(readWav(file.string()));
    EXPECT_FALSE(readWav((file.string() + ".missing")));
    fs::remove(file);
}

TEST(Bell202Modulator, MinimodemDecodesItsFrames) {
    const auto minimodem = findProgram("minimodem");
    if (!minimodem)
        GTEST_SKIP() << "minimodem is not installed (scripts/setup installs it); Bell 202 not cross-checked";

    std::mt19937 rng(47);
    std::vector<Bytes> frames;
    std::vector<std::int16_t> recording(8000, 0);
    for (std::size_t n : {6u, 40u, 200u}) {
        Bytes payload(n);
        for (auto& b : payload) b = static_cast<std::uint8_t>(rng());
        auto wave = bell202Modulator().GetCmdData(bytesToHex(payload));
        ASSERT_FALSE(wave.empty());
        frames.push_back(bell202Modulator().cmd1());
        recording.insert(recording.end(), wave.begin(), wave.end());
        recording.resize(recording.size() + 8000, 0);  // half a second between commands
    }
    const fs::path file = tempFile("bell202.wav");
    ASSERT_TRUE(writeWav(file.string(), 16000, recording));

    const std::string command = minimodem->string() + " --rx 1200 --quiet -f " + file.string() + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string decoded;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) decoded.append(buffer, got);
    ASSERT_EQ(::pclose(pipe), 0);
    fs::remove(file);

    for (const Bytes& frame : frames) {
        const std::string bytes(frame.begin(), frame.end());
        EXPECT_NE(decoded.find(bytes), std::string::npos)
            << "frame " << bytesToHex(frame) << " not in minimodem's output "
            << bytesToHex(Bytes(decoded.begin(), decoded.end()));
    }
}

}  // namespace
}  // namespace itavo
