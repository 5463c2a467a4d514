// The audio modem's waveforms (lengths, padding, bit order, levels), its frame packer and byte
// helpers, and what the emulated reader hears of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "platform/audio/AudioFormat.h"
#include "sdk/mx/link/Crc8.h"
#include "sdk/mx/link/NVAudioPort.h"
#include "sdk/mx/link/NVCmdFramePacker.h"
#include "sdk/mx/link/NVDataUtil.h"
#include "sdk/mx/link/NVWaveData.h"
#include "sim/readers/mx/MxAudioModem.h"
#include "tests/sdk/mx/HexBytes.h"

namespace mx {
namespace {

using test::hexBytes;

// Stereo frames of a waveform (2 bytes each).
std::size_t framesOf(const Bytes& wave) { return wave.size() / 2; }

// Frames of the waveform proper: up to the padding.
std::size_t unpaddedFrames(const Bytes& wave) {
    std::size_t n = wave.size();
    while (n >= 2 && wave[n - 1] == 0x80 && wave[n - 2] == 0x80) n -= 2;
    return n / 2;
}

// The frames a modem frame's bits take (20 for a 0 bit, 14 for a 1 bit).
std::size_t bitFrames(const Bytes& frame) {
    std::size_t n = 0;
    for (std::uint8_t b : frame)
        for (int i = 0; i < 8; ++i) n += (b >> i) & 1 ? 14 : 20;
    return n;
}

std::vector<sim::MxPhoneListener::Heard> hear(const Bytes& wave, double gain = 1.0, double noise = 0.0) {
    const auto format = platform::audio::AudioFormat::unsigned8(48000, 2, true);
    auto samples = platform::audio::toSigned16(format, wave);
    std::mt19937 rng(11);
    std::normal_distribution<double> n(0, 1);
    for (auto& s : samples) s = static_cast<std::int16_t>(std::clamp(s * gain + noise * n(rng), -32768.0, 32767.0));
    sim::MxPhoneListener listener;
    // In output buffers of 4800 frames, as the jack hands them on.
    for (std::size_t at = 0; at < samples.size(); at += 9600)
        listener.feed(std::span(samples).subspan(at, std::min<std::size_t>(9600, samples.size() - at)), 2);
    return listener.take();
}

TEST(AudioModem, ModemFramePacking) {
    EXPECT_EQ(NVCmdFramePackerFactory::pack(hexBytes("F2 00")), hexBytes("A5 00 02 F2 00 47 5A"));
    EXPECT_EQ(NVCmdFramePackerFactory::pack(hexBytes("3D 00")).size(), 7u);
    // A link frame (A5 and more than five bytes) passes unchanged; five bytes starting A5 do not.
    EXPECT_EQ(NVCmdFramePackerFactory::pack(hexBytes("A5 20 01 11 93 5A")), hexBytes("A5 20 01 11 93 5A"));
    const Bytes five = NVCmdFramePackerFactory::pack(hexBytes("A5 01 02 03 04"));
    EXPECT_EQ(five.size(), 10u);
    EXPECT_EQ(Bytes(five.begin(), five.begin() + 3), hexBytes("A5 00 05"));

    EXPECT_EQ(NVDataUtil::hexStr2Data("0aFF"), hexBytes("0A FF"));
    EXPECT_EQ(NVDataUtil::hexStr2Data("abc"), std::nullopt);
    EXPECT_EQ(NVDataUtil::hexStr2Data(std::nullopt), std::nullopt);
    EXPECT_EQ(NVDataUtil::hexStr2Data("G1"), Bytes{static_cast<std::uint8_t>(255 * 16 + 1)});
}

TEST(AudioModem, WaveformLengthsAndPadding) {
    // Power-on: 1700 carrier cycles, the command waveform of A5 00 02 F2 00 47 5A, silence.
    NVFSKCmdData prepared(hexBytes("F2 00"));
    NVFSKPowerOnData powerOn(19200);
    powerOn.setPreCmdData(prepared.fill()->waveData());
    const Bytes& on = powerOn.fill()->waveData();
    EXPECT_EQ(unpaddedFrames(on), 38292u);
    EXPECT_EQ(on.size(), 8u * 9600);
    EXPECT_EQ(powerOn.fillSize(), 8 * 9600);
    EXPECT_EQ(powerOn.fill(), &powerOn);  // already filled: nothing appended
    EXPECT_EQ(on.size(), 8u * 9600);

    // An acknowledgement: 300 + 100 carrier cycles, 48 bits (16 ones), 64 + 128 cycles.
    NVFSKSendCmdData ack(NVAudioPort::pack(std::nullopt, 0x20));
    EXPECT_EQ(unpaddedFrames(ack.fill()->waveData()), 12704u);
    EXPECT_EQ(ack.waveData().size(), 3u * 9600);

    // Any link frame up to 256 bytes plays in at most 11 buffers.
    std::mt19937 rng(5);
    for (std::size_t n : {1u, 17u, 250u}) {
        Bytes payload(n);
        for (auto& b : payload) b = static_cast<std::uint8_t>(rng());
        const Bytes frame = NVAudioPort::pack(payload, 0x60);
        NVFSKSendCmdData send(frame);
        const Bytes& wave = send.fill()->waveData();
        SCOPED_TRACE(n);
        EXPECT_EQ(unpaddedFrames(wave), 11840 + bitFrames(frame));
        EXPECT_EQ(wave.size() % 9600, 0u);
        EXPECT_LT(wave.size() - 2 * unpaddedFrames(wave), 9600u);
        EXPECT_LE(wave.size(), 11u * 9600);
    }
    // The longest frame: 250 zero bytes (a zero bit plays longest) still fits in 11 buffers.
    const Bytes zeros = NVAudioPort::pack(Bytes(250, 0x00), 0x60);
    NVFSKSendCmdData longest(zeros);
    const Bytes& wave = longest.fill()->waveData();
    EXPECT_EQ(unpaddedFrames(wave), 11840 + bitFrames(zeros));
    EXPECT_LE(wave.size(), 11u * 9600);
    EXPECT_EQ(wave.size() % 9600, 0u);
}

TEST(AudioModem, SquareCyclesInOppositePhaseLeastSignificantBitFirst) {
    NVFSKCmdData command(hexBytes("F2 00"));
    const Bytes& wave = command.fill()->waveData();
    ASSERT_EQ(framesOf(wave), 3280u + bitFrames(hexBytes("A5 00 02 F2 00 47 5A")));
    // A carrier cycle: 10 rising-edge frames (00 FF), 10 falling-edge frames (FF 00).
    for (int i = 0; i < 20; ++i) {
        const bool rising = i < 10;
        EXPECT_EQ(wave[2 * i], rising ? 0x00 : 0xFF);
        EXPECT_EQ(wave[2 * i + 1], rising ? 0xFF : 0x00);
    }
    // After 100 carrier cycles, A5 (1010 0101) least significant bit first: 1 0 1 0 0 1 0 1.
    std::vector<int> cycles;
    std::size_t at = 2000, run = 0;
    for (std::size_t f = at; f < at + 8 * 20; ++f) {
        ++run;
        const bool endOfCycle = wave[2 * f] == 0xFF && (f + 1 == framesOf(wave) || wave[2 * (f + 1)] == 0x00);
        if (endOfCycle) {
            cycles.push_back(static_cast<int>(run));
            run = 0;
            if (cycles.size() == 8) break;
        }
    }
    EXPECT_EQ(cycles, (std::vector<int>{14, 20, 14, 20, 20, 14, 20, 14}));
}

TEST(AudioModem, TheEmulatedReaderHearsEveryWaveform) {
    NVFSKCmdData prepared(hexBytes("F2 00"));
    NVFSKPowerOnData powerOn(19200);
    powerOn.setPreCmdData(prepared.fill()->waveData());
    auto heard = hear(powerOn.fill()->waveData());
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].frame, hexBytes("A5 00 02 F2 00 47 5A"));
    EXPECT_EQ(heard[0].endFrame, 34000u + 2000u + bitFrames(heard[0].frame));

    Bytes request(300);
    std::iota(request.begin(), request.end(), 0);
    const Bytes frame = NVAudioPort::pack(ByteView(request).first(250), 0xE0);
    for (double gain : {1.0, 0.2}) {
        NVFSKSendCmdData send(frame);
        heard = hear(send.fill()->waveData(), gain, 1500);
        ASSERT_EQ(heard.size(), 1u) << gain;
        EXPECT_EQ(heard[0].frame, frame);
    }
}

}  // namespace
}  // namespace mx
