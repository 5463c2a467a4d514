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

// The process id in the name keeps test processes that run at the same time from sharing a file,
// e.g. "itavo-1234-roundtrip.wav".
fs::path tempFile(const std::string& name) {
    return fs::temp_directory_path() / ("itavo-" + std::to_string(::getpid()) + "-" + name);
}

// Searches the PATH directories in order and returns the first executable match; empty entries are
// skipped rather than read as the current directory, and an unset PATH gives nullopt.
std::optional<fs::path> findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        fs::path candidate = fs::path(dir) / name;
        // access with X_OK also rejects a file that exists but cannot be executed.
        if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

TEST(WavFile, WritesAndReadsSixteenBitPcm) {
    const fs::path file = tempFile("roundtrip.wav");
    const std::vector<std::int16_t> samples = {0, 1, -1, 32767, -32768, 1234};
    ASSERT_TRUE(writeWav(file.string(), 8000, samples));
    // A 44-byte header plus 2 bytes per sample: 6 samples make 56 bytes.
    EXPECT_EQ(fs::file_size(file), 44 + samples.size() * 2);
    auto back = readWav(file.string());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->sampleRate, 8000);
    EXPECT_EQ(back->samples, samples);

    // Cut short, or not a WAV file at all: nothing.
    fs::resize_file(file, 40);
    // 40 bytes is shorter than the 44-byte header.
    EXPECT_FALSE(readWav(file.string()));
    std::ofstream(file, std::ios::trunc) << "not audio";
    EXPECT_FALSE(readWav(file.string()));
    EXPECT_FALSE(readWav((file.string() + ".missing")));
    fs::remove(file);
}

// A WAV file from its parts: "RIFF", "WAVE", the format chunk's body, then a data chunk
// whose header says `dataSize` and which holds `frames` (interleaved 16-bit samples).
std::string wavBytes(const std::string& fmtBody, std::uint32_t dataSize, const std::vector<std::int16_t>& frames) {
    // Little-endian, low byte first: v = 0x0102 with 2 bytes gives "\x02\x01".
    auto le = [](std::uint32_t v, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
        return out;
    };
    std::string data;
    // Through uint16 so negative samples keep their two's-complement bits: -1 becomes FF FF.
    for (std::int16_t s : frames) data += le(static_cast<std::uint16_t>(s), 2);
    std::string body = "WAVE" + std::string("fmt ") + le(static_cast<std::uint32_t>(fmtBody.size()), 4) + fmtBody +
                       "LIST" + le(3, 4) + "abc" + std::string(1, '\0') +  // a chunk to skip, with its pad byte
                       "data" + le(dataSize, 4) + data;
    // The RIFF size counts everything after its own 8-byte header, starting at "WAVE".
    return "RIFF" + le(static_cast<std::uint32_t>(body.size()), 4) + body;
}

// The format chunk body: tag, channels, rate, byte rate, block size, bits, and for the
// extensible tag the extension (valid bits, channel mask, sub-format GUID).
std::string formatBody(std::uint16_t tag, int channels, int bits, const std::string& subFormat = "") {
    std::string f;
    auto put = [&f](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) f.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
    };
    // The rate is fixed at 8000; byte rate and block size follow from it, e.g. stereo 16-bit gives
    // 32000 and 4.
    put(tag, 2), put(static_cast<std::uint32_t>(channels), 2), put(8000, 4);
    put(static_cast<std::uint32_t>(8000 * channels * bits / 8), 4),
        put(static_cast<std::uint32_t>(channels * bits / 8), 2);
    put(static_cast<std::uint32_t>(bits), 2);
    // For the extensible tag, 22 is the size of the extension (2 + 4 + 16), so with a 16-byte
    // sub-format the format body is 40 bytes.
    if (tag == 0xFFFE) {
        put(22, 2), put(static_cast<std::uint32_t>(bits), 2), put(0x3, 4);
        f += subFormat;
    }
    return f;
}

// The sub-formats for the extensible cases: with 16 bits the first reads as PCM, and the second is
// refused as notPcm16.
const std::string kPcmGuid("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 16);
const std::string kFloatGuid("\x03\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 16);

TEST(WavFile, CommonSixteenBitHeadersAndErrors) {
    const fs::path file = tempFile("headers.wav");
    const std::vector<std::int16_t> stereo = {1, -1, 2, -2, 3, -3, 32767, 0};
    // Only the first channel is expected, so the stereo frames {1,-1}, {2,-2}, {3,-3}, {32767,0}
    // give {1,2,3,32767}.
    struct Case {
        const char* name;
        std::string bytes;
        WavReader::Error error;
        std::vector<std::int16_t> samples;  // the first channel
    } cases[] = {
        {"plain PCM, stereo", wavBytes(formatBody(1, 2, 16), 16, stereo), WavReader::Error::none, {1, 2, 3, 32767}},
        {"extensible PCM",
         wavBytes(formatBody(0xFFFE, 2, 16, kPcmGuid), 16, stereo),
         WavReader::Error::none,
         {1, 2, 3, 32767}},
        {"streamed data size",
         wavBytes(formatBody(1, 2, 16), 0xFFFFFFFF, stereo),
         WavReader::Error::none,
         {1, 2, 3, 32767}},
        {"streamed, last frame partial",
         wavBytes(formatBody(1, 2, 16), 0xFFFFFFFF, {1, -1, 2}),
         WavReader::Error::none,
         {1}},
        {"extensible float", wavBytes(formatBody(0xFFFE, 1, 32, kFloatGuid), 0, {}), WavReader::Error::notPcm16, {}},
        {"extensible 24-bit PCM", wavBytes(formatBody(0xFFFE, 1, 24, kPcmGuid), 0, {}), WavReader::Error::notPcm16, {}},
        {"8-bit PCM", wavBytes(formatBody(1, 1, 8), 0, {}), WavReader::Error::notPcm16, {}},
        {"data size beyond the file", wavBytes(formatBody(1, 2, 16), 18, stereo), WavReader::Error::truncated, {}},
        {"no data chunk",
         wavBytes(formatBody(1, 1, 16), 0, {}).substr(0, 12 + 8 + 16 + 12),
         WavReader::Error::notWav,
         {}},
        {"text", "not audio", WavReader::Error::notWav, {}},
    };
    // A data size of 0xFFFFFFFF makes the reader take whatever follows; with {1,-1,2} only the
    // whole frame {1,-1} counts, giving {1}. A size of 18 against 16 bytes present is truncated.
    // The no-data-chunk cut keeps 12 (RIFF + WAVE) + 8 + 16 (format chunk) + 12 (LIST with pad)
    // bytes and ends just before "data".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The temporary stream is closed at the end of the statement, so the reader opens the
        // complete bytes.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
        WavReader reader(file.string());
        EXPECT_EQ(reader.error(), c.error) << describe(reader.error());
        std::vector<std::int16_t> got;
        std::int16_t block[3];  // smaller than the data: read in pieces
        // read returns how many samples it placed, and 0 at the end or after an error, so each
        // error case gathers nothing.
        for (std::size_t n; (n = reader.read(block)) > 0;) got.insert(got.end(), block, block + n);
        EXPECT_EQ(got, c.samples);
    }
    fs::remove(file);

    // A missing path, a directory and a device each give their own error code.
    EXPECT_EQ(WavReader((file.string() + ".missing")).error(), WavReader::Error::noSuchFile);
    EXPECT_EQ(WavReader(fs::temp_directory_path().string()).error(), WavReader::Error::directory);
    EXPECT_EQ(WavReader("/dev/null").error(), WavReader::Error::notAFile);
}

TEST(Bell202Modulator, MinimodemDecodesItsFrames) {
    const auto minimodem = findProgram("minimodem");
    if (!minimodem)
        GTEST_SKIP() << "minimodem is not installed (scripts/setup installs it); Bell 202 not cross-checked";

    // A fixed seed gives the same payloads on every run.
    std::mt19937 rng(47);
    std::vector<Bytes> frames;
    // Half a second of silence at the 16000 Hz rate written below, ahead of the first command.
    std::vector<std::int16_t> recording(8000, 0);
    for (std::size_t n : {6u, 40u, 200u}) {
        Bytes payload(n);
        for (auto& b : payload) b = static_cast<std::uint8_t>(rng());
        auto wave = bell202Modulator().GetCmdData(bytesToHex(payload));
        ASSERT_FALSE(wave.empty());
        // cmd1() is read right after GetCmdData and taken as the bytes that command puts on the
        // line.
        frames.push_back(bell202Modulator().cmd1());
        recording.insert(recording.end(), wave.begin(), wave.end());
        recording.resize(recording.size() + 8000, 0);  // half a second between commands
    }
    const fs::path file = tempFile("bell202.wav");
    ASSERT_TRUE(writeWav(file.string(), 16000, recording));

    // --quiet and the discarded stderr leave only the decoded bytes on the pipe.
    const std::string command = minimodem->string() + " --rx 1200 --quiet -f " + file.string() + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string decoded;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) decoded.append(buffer, got);
    // pclose gives 0 only when minimodem exited normally with status 0.
    ASSERT_EQ(::pclose(pipe), 0);
    fs::remove(file);

    // Each frame must appear contiguous somewhere in the output; bytes decoded from the silence or
    // between frames do not matter.
    for (const Bytes& frame : frames) {
        const std::string bytes(frame.begin(), frame.end());
        EXPECT_NE(decoded.find(bytes), std::string::npos)
            << "frame " << bytesToHex(frame) << " not in minimodem's output "
            << bytesToHex(Bytes(decoded.begin(), decoded.end()));
    }
}

}  // namespace
}  // namespace itavo
