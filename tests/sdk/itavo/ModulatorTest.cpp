#include "sdk/itavo/Bell202Modulator.h"
#include "sdk/itavo/CommandMac.h"
#include "sdk/itavo/HexCodec.h"
#include "sdk/itavo/SquareFskModulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace itavo {
namespace {

std::string payloadText(std::size_t bytes) { return std::string(bytes * 2, '1'); }

TEST(SquareFskModulator, FourKbaudSampleCounts) {
    SquareFskCommandModulator m(k4kModulation, false);
    auto wave = m.GetCmdData("00");
    EXPECT_EQ(bytesToHex(m.cmd1()),
              "4d000100"
              "4c");
    EXPECT_EQ(wave.size(), 1288u);  // 64 + 800 + (1 + 4) × 80 + 24
    EXPECT_EQ(m.GetCmdData("000200030000").size(), 1688u);
    for (std::size_t p : {0u, 7u, 248u, 500u}) {
        SCOPED_TRACE(p);
        EXPECT_EQ(m.GetCmdData(payloadText(p)).size(), 64 + 800 + (p + 4) * 80 + 24);
    }
}

TEST(SquareFskModulator, FourKbaudBitsAreExactSquareCycles) {
    SquareFskCommandModulator m(k4kModulation, false);
    auto wave = m.GetCmdData("00");
    for (std::size_t i = 0; i < 64; ++i) ASSERT_EQ(wave[i], 0);
    // A "1": one cycle of 4 kHz, 4 samples up and 4 down; the very first sample is +32767.
    const std::int16_t one[8] = {32767, 32767, 32767, 32767, -32767, -32767, -32767, -32767};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(wave[64 + i], one[i]);
    // The first frame byte starts after 100 ones: its start bit "0" is two cycles of 8 kHz.
    const std::int16_t zero[8] = {32767, 32767, -32767, -32767, 32767, 32767, -32767, -32767};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(wave[64 + 800 + i], zero[i]);
    EXPECT_NEAR(m.engine().difference(), 0.01, 1e-9);  // the carry never reaches a whole sample
}

TEST(SquareFskModulator, PhaseAndCarryPersistBetweenCommands) {
    SquareFskCommandModulator m(k4kModulation, false);
    m.GetCmdData("00");
    const double phase = m.engine().phase();
    // The phase runs on across commands but stays within one turn, however long the process runs.
    EXPECT_GE(phase, 0.0);
    EXPECT_LT(phase, 2 * std::numbers::pi);
    m.GetCmdData("00");
    EXPECT_NEAR(m.engine().phase(), std::fmod(2 * phase, 2 * std::numbers::pi), 1e-6);
}

TEST(SquareFskModulator, F2fSampleCountsAndPadding) {
    SquareFskCommandModulator m(kF2fHostModulation, true);
    EXPECT_EQ(m.GetCmdData("000200030000").size(), 3312u);  // 64 + 1,600 + 10 × 160 + 48
    struct Case {
        std::size_t payload;
        std::size_t frame;
        int lengthField;
    } cases[] = {{247, 251, 247}, {248, 256, 252}, {251, 259, 255}, {252, 256, 252}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        auto wave = m.GetCmdData(payloadText(c.payload));
        ASSERT_EQ(m.cmd1().size(), c.frame);
        EXPECT_EQ(m.cmd1()[1] << 8 | m.cmd1()[2], c.lengthField);
        EXPECT_EQ(wave.size(), 64 + 1600 + c.frame * 160 + 48);
    }
}

TEST(SquareFskModulator, WaveformsBeyondTheBufferAreRefused) {
    // 64,000 samples hold F2F frames up to 389 bytes (payload 385) and 4 kbaud frames up to
    // 788 bytes (payload 784).
    struct Case {
        SquareFskConfig config;
        bool padding;
        std::size_t largest;
    } cases[] = {{kF2fHostModulation, true, 385}, {k4kModulation, false, 784}};
    for (const auto& c : cases) {
        SquareFskCommandModulator m(c.config, c.padding);
        EXPECT_FALSE(m.GetCmdData(payloadText(c.largest)).empty());
        const double phase = m.engine().phase();
        EXPECT_TRUE(m.GetCmdData(payloadText(c.largest + 1)).empty());
        EXPECT_EQ(m.engine().phase(), phase);  // a refused command leaves the oscillator as it was
        EXPECT_EQ(m.engine().playbuffer_pos(), 0u);
    }
    SquareFskCommandModulator big(k4kModulation, false);
    EXPECT_TRUE(big.GetCmdData(payloadText(997)).empty());  // beyond the 1,000-byte frame buffer
}

TEST(Bell202Modulator, FrameAndSampleCount) {
    Bell202CommandModulator m;
    auto wave = m.GetCmdData("0200");
    ASSERT_EQ(m.cmd1().size(), 10u);
    EXPECT_EQ(bytesToHex(ByteView(m.cmd1()).first(5)), "4d00060200");
    // 400 preamble + 10 × 10 frame + 3 trailer = 503 bits; 13, 13, 14 … samples: 40 per 3 bits.
    EXPECT_EQ(wave.size(), 167u * 40 + 13 + 13);
    for (std::int16_t s : wave) ASSERT_LE(std::abs(s), 32760);

    Bell202CommandModulator padded;
    padded.MakeCmd(payloadText(248));
    EXPECT_EQ(padded.cmd1()[1] << 8 | padded.cmd1()[2], 256);  // 252 + MAC
    padded.MakeCmd(payloadText(247));
    EXPECT_EQ(padded.cmd1()[1] << 8 | padded.cmd1()[2], 251);
}

TEST(Bell202Modulator, BitsAlternateThirteenThirteenFourteen) {
    Bell202Config config;
    config.preamblePairs = 0;
    config.preambleOnes = 0;
    Bell202Modulator first(config);
    ASSERT_TRUE(first.GetPlayData(Bytes{}));  // the three trailer bits alone
    EXPECT_EQ(first.pbpos(), 13u + 13 + 14);
    Bell202Modulator second(config);
    ASSERT_TRUE(second.GetPlayData(Bytes{0x55}));  // 10 + 3 bits
    EXPECT_EQ(second.pbpos(), 4u * 40 + 13);
}

TEST(Bell202Modulator, OverLongCommandsAreRefused) {
    Bell202CommandModulator m;
    EXPECT_FALSE(m.GetCmdData(payloadText(431)).empty());  // frame of 439 bytes
    EXPECT_TRUE(m.GetCmdData(payloadText(432)).empty());
    EXPECT_FALSE(m.MakeCmd(payloadText(513)));  // beyond the payload converter
}

}  // namespace
}  // namespace itavo
