// Frames through modulator → recorder-sized blocks → demodulator, in both directions and at
// each direction's sample rate, plus the detector edge cases the reader protocol pins.
#include "sdk/itavo/CommandMac.h"
#include "sdk/itavo/Frame.h"
#include "sdk/itavo/HexCodec.h"
#include "sdk/itavo/Modems.h"

#include "tests/sdk/itavo/ModemFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

namespace itavo {
namespace {

using test::framed;
using test::randomFrame;

// Lengths to try between `lo` and `hi`: both ends and every `step`th length between.
std::vector<std::size_t> lengths(std::size_t lo, std::size_t hi, std::size_t step) {
    std::vector<std::size_t> out;
    for (std::size_t n = lo; n < hi; n += step) out.push_back(n);
    out.push_back(hi);
    return out;
}

// Each random frame arrives after a random stretch of silence, so the block borders fall
// anywhere in it; one demodulator hears them all in turn, as the recorder does.
template <typename Modulate, typename Demodulator>
void roundTrip(const char* name, std::size_t lo, std::size_t hi, std::uint8_t start, Modulate modulate,
               Demodulator& demodulator, std::size_t block) {
    std::mt19937 rng(static_cast<unsigned>(hi * 31 + lo));
    for (std::size_t n : lengths(lo, hi, 1)) {
        SCOPED_TRACE(std::string(name) + " frame of " + std::to_string(n) + " bytes");
        const Bytes frame = randomFrame(rng, n, start);
        const auto wave = framed(modulate(frame), rng() % block, 2 * block);
        const auto got = demodulate(demodulator, wave, block);
        ASSERT_EQ(got.size(), 1u);
        ASSERT_EQ(got[0], frame);
    }
}

// Answers: the reader renders at 8 kHz (F2F, Bell-202) or 32 kHz (4 kbaud). The longest
// answers are bounded by the demodulators' burst buffers: 4 kbaud by the 500-byte result,
// F2F by its 5,000 converted bits (about 100 preamble bits + 10 per byte), Bell-202 by its
// 5,000 bits at 1,200 bit/s (about 370 preamble bits + 10 per byte).
TEST(ModemRoundTrip, AnswersF2f) {
    SquareFskModulator reader(kF2fReaderModulation);
    F2fDemodulator sdk;
    roundTrip(
        "F2F", 10, 480, kAnswerFrameStart,
        [&](const Bytes& f) {
            EXPECT_TRUE(reader.GetPlayData(f));
            return reader.playbuffer();
        },
        sdk, kRecorderBlock8k);
}

TEST(ModemRoundTrip, AnswersFourK) {
    SquareFskModulator reader(k4kModulation);
    FourKDemodulator sdk;
    roundTrip(
        "4 kbaud", 10, 500, kAnswerFrameStart,
        [&](const Bytes& f) {
            EXPECT_TRUE(reader.GetPlayData(f));
            return reader.playbuffer();
        },
        sdk, kRecorderBlock32k);
}

TEST(ModemRoundTrip, AnswersBell202) {
    Bell202Modulator reader(kBell202ReaderModulation);
    Bell202Demodulator sdk;
    roundTrip(
        "Bell-202", 11, 455, kAnswerFrameStart,
        [&](const Bytes& f) {
            EXPECT_TRUE(reader.GetPlayData(f));
            return reader.playbuffer();
        },
        sdk, kRecorderBlock8k);
}

// Commands: the SDK's modulators at the host rates (16 kHz; 32 kHz for 4 kbaud), heard by
// the reader's side of the same demodulators (frames start with 'M'; 16 kHz input is taken
// every second sample).
TEST(ModemRoundTrip, CommandsAllModems) {
    std::mt19937 rng(3);
    F2fDemodulator f2fReader(kHostFrameStart, 2);
    FourKDemodulator fourKReader(kHostFrameStart);
    Bell202Demodulator bellReader(kHostFrameStart, 2);
    for (std::size_t p : lengths(6, 385, 11)) {  // 6: the shortest payload
        SCOPED_TRACE(p);
        Bytes payload(p);
        for (auto& b : payload) b = static_cast<std::uint8_t>(rng());
        const std::string text = bytesToHex(payload);

        auto wave = framed(f2fModulator().GetCmdData(text), rng() % 3200, 6400);
        EXPECT_EQ(demodulate(f2fReader, wave, 3200), std::vector<Bytes>{f2fModulator().cmd1()});

        wave = framed(itavo4kModulator().GetCmdData(text), rng() % 6400, 12800);
        EXPECT_EQ(demodulate(fourKReader, wave, 6400), std::vector<Bytes>{itavo4kModulator().cmd1()});

        wave = framed(bell202Modulator().GetCmdData(text), rng() % 3200, 6400);
        const auto heard = demodulate(bellReader, wave, 3200);
        ASSERT_EQ(heard, std::vector<Bytes>{bell202Modulator().cmd1()});
        // The reader checks the MAC over the payload with the shared key.
        const Bytes& frame = heard[0];
        const std::size_t n = frame.size() - 8;
        unsigned char mac[4];
        js_calmac(frame.data() + 3, static_cast<int>(n), mac, f2f_mackey8().data());
        EXPECT_EQ(Bytes(mac, mac + 4), Bytes(frame.begin() + 3 + static_cast<long>(n), frame.end() - 1));
    }
}

std::vector<std::int16_t> render(SquareFskModulator& m, const Bytes& bytes) {
    EXPECT_TRUE(m.GetPlayData(bytes));
    auto w = m.playbuffer();
    return {w.begin(), w.end()};
}

Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(F2fDemodulator, FindsTheFirstMAfterNoiseBytes) {
    std::mt19937 rng(5);
    SquareFskModulator reader(kF2fReaderModulation);
    const Bytes frame = randomFrame(rng, 20);
    {
        F2fDemodulator sdk;
        auto wave = framed(render(reader, concat(Bytes{0x13, 0x55, 0x00}, frame)), 500, 3200);
        EXPECT_EQ(demodulate(sdk, wave, kRecorderBlock8k), std::vector<Bytes>{frame});
    }
    {
        // A noise byte that is itself an 'm': only the first 'm' is tried, and it fails.
        F2fDemodulator sdk;
        auto wave = framed(render(reader, concat(Bytes{0x6D, 0x55}, frame)), 500, 3200);
        int last = 0;
        for (std::size_t at = 0; at < wave.size(); at += kRecorderBlock8k) {
            sdk.inputsample(wave.data() + at, static_cast<int>(std::min(kRecorderBlock8k, wave.size() - at)));
            int r = sdk.getsamples();
            if (r >= F2fDemodulator::DECODEOK) last = r;
        }
        EXPECT_EQ(last, F2fDemodulator::DECODEERR);
    }
}

TEST(F2fDemodulator, AClickResetsTheThresholdAndEndsTheBlock) {
    std::mt19937 rng(9);
    SquareFskModulator reader(kF2fReaderModulation);
    F2fDemodulator sdk;
    // Learn a threshold from a full-scale answer: 5 % of the 65,534 step.
    auto first = framed(render(reader, randomFrame(rng, 12)), 100, 3200);
    ASSERT_EQ(demodulate(sdk, first, kRecorderBlock8k).size(), 1u);
    EXPECT_NEAR(sdk.threshold(), 3276.7, 1e-6);  // it stays in force between answers

    // A click: 24 loud samples (enough to reach the burst state), then silence.
    std::vector<std::int16_t> block(kRecorderBlock8k, 0);
    for (int i = 0; i < 24; ++i) block[200 + i] = (i / 4) % 2 ? -20000 : 20000;
    ASSERT_EQ(sdk.inputsample(block.data(), static_cast<int>(block.size())), 1);
    EXPECT_EQ(sdk.getsamples(), F2fDemodulator::WAIT);
    EXPECT_EQ(sdk.threshold(), F2fDemodulator::kThresholdFloor);
}

TEST(F2fDemodulator, AQuieterAnswerMeasuresItsOwnThreshold) {
    std::mt19937 rng(11);
    SquareFskModulator reader(kF2fReaderModulation);
    F2fDemodulator sdk;
    ASSERT_EQ(demodulate(sdk, framed(render(reader, randomFrame(rng, 12)), 0, 3200), kRecorderBlock8k).size(), 1u);
    auto quiet = framed(render(reader, randomFrame(rng, 12)), 0, 3200);
    for (auto& s : quiet) s = static_cast<std::int16_t>(s / 4);  // ±8,191: 5 % of the step is below the floor
    ASSERT_EQ(demodulate(sdk, quiet, kRecorderBlock8k).size(), 1u);
    EXPECT_EQ(sdk.threshold(), F2fDemodulator::kThresholdFloor);
}

TEST(FourKDemodulator, TwoFramesInOneBlockAreQueuedInOrder) {
    std::mt19937 rng(13);
    SquareFskModulator reader(k4kModulation);
    const Bytes a = randomFrame(rng, 10);
    const Bytes b = randomFrame(rng, 11);
    auto wave = framed(render(reader, a), 100, 300);
    auto second = render(reader, b);
    wave.insert(wave.end(), second.begin(), second.end());
    ASSERT_LT(wave.size() + 200, kRecorderBlock32k);
    wave.resize(kRecorderBlock32k, 0);

    FourKDemodulator sdk;
    sdk.inputsample(wave.data(), static_cast<int>(wave.size()));
    sdk.getsamples();
    ASSERT_EQ(sdk.GetFskData(), 2);
    EXPECT_EQ(Bytes(sdk.result().begin(), sdk.result().begin() + 10), a);
    // The second waits for the next block.
    std::vector<std::int16_t> silence(kRecorderBlock32k, 0);
    sdk.inputsample(silence.data(), static_cast<int>(silence.size()));
    sdk.getsamples();
    ASSERT_EQ(sdk.GetFskData(), 2);
    EXPECT_EQ(Bytes(sdk.result().begin(), sdk.result().begin() + 11), b);
    sdk.inputsample(silence.data(), static_cast<int>(silence.size()));
    sdk.getsamples();
    EXPECT_EQ(sdk.GetFskData(), -1);
}

TEST(FourKDemodulator, BytesBeforeTheMQueueNothing) {
    std::mt19937 rng(17);
    SquareFskModulator reader(k4kModulation);
    FourKDemodulator sdk;
    auto wave = framed(render(reader, concat(Bytes{0x55}, randomFrame(rng, 30))), 100, 12800);
    EXPECT_TRUE(demodulate(sdk, wave, kRecorderBlock32k).empty());
}

TEST(FourKDemodulator, ABlockWithoutAFrameBringsTheThresholdBackToItsFloor) {
    std::mt19937 rng(19);
    SquareFskModulator reader(k4kModulation);
    FourKDemodulator sdk;
    auto wave = render(reader, randomFrame(rng, 200));  // 16,000+ samples: spans blocks
    sdk.inputsample(wave.data(), static_cast<int>(kRecorderBlock32k));
    sdk.getsamples();
    EXPECT_EQ(sdk.status(), FourKDemodulator::SINGLE);
    EXPECT_NEAR(sdk.threshold(), 1310.68, 1e-6);  // 2 % of the 65,534 swing, mid-burst
    EXPECT_EQ(sdk.GetFskData(), -1);
    EXPECT_EQ(sdk.threshold(), FourKDemodulator::kThresholdFloor);
}

// Synthesises a square wave from half periods (+ and − alternately).
std::vector<std::int16_t> fromHalfPeriods(const std::vector<int>& halves) {
    std::vector<std::int16_t> out(200, 0);
    std::int16_t level = 32767;
    for (int h : halves) {
        out.insert(out.end(), static_cast<std::size_t>(h), level);
        level = static_cast<std::int16_t>(-level);
    }
    out.resize(out.size() + 12800, 0);
    return out;
}

// Half periods of a frame at 4 kbaud: 100 preamble ones, then start, data, stop, 3 ones.
std::vector<int> halfPeriods(const Bytes& frame) {
    std::vector<int> h;
    auto bit = [&h](int b) {
        if (b)
            h.insert(h.end(), {4, 4});
        else
            h.insert(h.end(), {2, 2, 2, 2});
    };
    for (int i = 0; i < 100; ++i) bit(1);
    for (auto byte : frame) {
        bit(0);
        for (int i = 0; i < 8; ++i) bit(byte >> i & 1);
        bit(1);
    }
    for (int i = 0; i < 3; ++i) bit(1);
    return h;
}

TEST(FourKDemodulator, AThreeSidesWithItsNeighbours) {
    std::mt19937 rng(23);
    const Bytes frame = randomFrame(rng, 40);
    std::vector<int> h = halfPeriods(frame);
    // Reshape pairs inside runs without moving the bit borders: (4, 4) → (3, 5) is a 3
    // between long neighbours, (2, 2) → (3, 1) a 3 between short ones.
    int changed = 0;
    for (std::size_t i = 300; i + 3 < h.size(); i += 17) {
        if (h[i - 1] == 4 && h[i] == 4 && h[i + 1] == 4 && h[i + 2] == 4) {
            h[i] = 3, h[i + 1] = 5, ++changed;
        } else if (h[i - 1] == 2 && h[i] == 2 && h[i + 1] == 2 && h[i + 2] == 2) {
            h[i] = 3, h[i + 1] = 1, ++changed;
        }
    }
    ASSERT_GT(changed, 10);
    FourKDemodulator sdk;
    EXPECT_EQ(demodulate(sdk, fromHalfPeriods(h), kRecorderBlock32k), std::vector<Bytes>{frame});
}

TEST(SquareFskDemodulators, ZeroSamplesOnCrossingsGiveOneCrossing) {
    std::mt19937 rng(29);
    const Bytes answer = randomFrame(rng, 60);
    // Every first sample after a sign change becomes 0 (and, once, two zeros in a row: a
    // crossing with no defined fraction).
    auto zeroCrossings = [](std::vector<std::int16_t> w) {
        bool doubled = false;
        for (std::size_t i = w.size() - 1; i > 0; --i) {
            if (w[i] != 0 && w[i - 1] != 0 && (w[i] > 0) != (w[i - 1] > 0)) {
                w[i] = 0;
                if (!doubled && i > 3000 && i + 1 < w.size()) w[i + 1] = 0, doubled = true;
            }
        }
        return w;
    };
    SquareFskModulator four(k4kModulation);
    FourKDemodulator fourSdk;
    auto frames = demodulate(fourSdk, zeroCrossings(framed(render(four, answer), 100, 12800)), kRecorderBlock32k);
    EXPECT_EQ(frames, std::vector<Bytes>{answer});

    SquareFskModulator f2f(kF2fReaderModulation);
    F2fDemodulator f2fSdk;
    frames = demodulate(f2fSdk, zeroCrossings(framed(render(f2f, answer), 100, 3200)), kRecorderBlock8k);
    EXPECT_EQ(frames, std::vector<Bytes>{answer});
}

TEST(Bell202Demodulator, BurstsOfTenBytesOrFewerAreNotDelivered) {
    // The standard preamble's alternating bits decode to a few filler bytes before the
    // frame. With a preamble whose alternating part is used up by the detector, a burst holds
    // the frame's bytes alone: 10 of them are not enough, 11 are.
    std::mt19937 rng(31);
    Bell202Config shortPreamble = kBell202ReaderModulation;
    shortPreamble.preamblePairs = 14;
    shortPreamble.preambleOnes = 100;
    for (std::size_t n : {10u, 11u}) {
        Bell202Modulator reader(shortPreamble);
        Bell202Demodulator sdk;
        ASSERT_TRUE(reader.GetPlayData(randomFrame(rng, n)));
        auto wave = framed(reader.playbuffer(), 300, 3200);
        EXPECT_EQ(demodulate(sdk, wave, kRecorderBlock8k).size(), n == 11 ? 1u : 0u) << n;
    }
    // With the standard preamble even a data-less answer (10 bytes) arrives.
    Bell202Modulator reader(kBell202ReaderModulation);
    Bell202Demodulator sdk;
    const Bytes empty = randomFrame(rng, 10);
    ASSERT_TRUE(reader.GetPlayData(empty));
    EXPECT_EQ(demodulate(sdk, framed(reader.playbuffer(), 300, 3200), kRecorderBlock8k), std::vector<Bytes>{empty});
}

TEST(Bell202Demodulator, TheLevelIsAdoptedAtItsFirstEvaluation) {
    std::mt19937 rng(37);
    Bell202Modulator reader(kBell202ReaderModulation);
    ASSERT_TRUE(reader.GetPlayData(randomFrame(rng, 20)));
    auto wave = framed(reader.playbuffer(), 50, 400);
    Bell202Demodulator sdk;
    int enteredLevel = -1;
    int adopted = -1;
    for (int i = 0; i < static_cast<int>(wave.size()) && adopted < 0; ++i) {
        sdk.inputsample(&wave[static_cast<std::size_t>(i)], 1);  // one sample a block
        sdk.getsamples();
        if (sdk.status() == Bell202Demodulator::LEVEL && enteredLevel < 0) enteredLevel = i;
        if (sdk.status() == Bell202Demodulator::SINGLE) adopted = i;
    }
    ASSERT_GE(enteredLevel, 0);
    EXPECT_EQ(adopted - enteredLevel, 53);
}

TEST(Bell202Demodulator, AOneSidedBurstHoldsTheLevelInRange) {
    // A long mark before any space keeps one side of the level empty, so the measurement runs
    // over some 1,700 values and their sum ÷ 53 leaves the int range.
    std::vector<std::int16_t> block;
    double phase = 0.0;
    for (int i = 0; i < 2000; ++i) {
        phase += 2 * 3.141592653589793 * (i < 1900 ? 1200 : 2200) / 8000.0;
        block.push_back(static_cast<std::int16_t>(32000 * std::sin(phase)));
    }
    Bell202Demodulator sdk;
    ASSERT_EQ(sdk.inputsample(block.data(), static_cast<int>(block.size())), 1);
    sdk.getsamples();
    EXPECT_EQ(sdk.status(), Bell202Demodulator::SINGLE);
    EXPECT_EQ(sdk.average(), INT32_MIN);
}

TEST(Bell202Demodulator, FindsTheFrameAfterNoiseBytes) {
    std::mt19937 rng(41);
    Bell202Modulator reader(kBell202ReaderModulation);
    const Bytes frame = randomFrame(rng, 25);
    ASSERT_TRUE(reader.GetPlayData(concat(Bytes{0x00, 0x13, 0xFF}, frame)));
    Bell202Demodulator sdk;
    EXPECT_EQ(demodulate(sdk, framed(reader.playbuffer(), 100, 3200), kRecorderBlock8k), std::vector<Bytes>{frame});
}

TEST(Demodulators, OverLongBlocksAreRefused) {
    std::vector<std::int16_t> block(8193, 0);
    FourKDemodulator four;
    EXPECT_EQ(four.inputsample(block.data(), 8193), 0);
    EXPECT_EQ(four.inputsample(block.data(), 8192), 1);
    F2fDemodulator f2f;
    EXPECT_EQ(f2f.inputsample(block.data(), 2049), 0);
    EXPECT_EQ(f2f.inputsample(block.data(), 2048), 1);
    Bell202Demodulator bell;
    EXPECT_EQ(bell.inputsample(block.data(), 2049), 0);
    EXPECT_EQ(bell.inputsample(block.data(), 2048), 1);
    // At 16 kHz every second sample is kept: 4,097 samples keep 2,049.
    F2fDemodulator f2f16(kAnswerFrameStart, 2);
    Bell202Demodulator bell16(kAnswerFrameStart, 2);
    for (int n : {4097, 4099}) {
        EXPECT_EQ(f2f16.inputsample(block.data(), n), 0) << n;
        EXPECT_EQ(bell16.inputsample(block.data(), n), 0) << n;
    }
    EXPECT_EQ(f2f16.inputsample(block.data(), 4096), 1);
    EXPECT_EQ(bell16.inputsample(block.data(), 4095), 1);
}

// Noise and level: a quarter of full scale with random noise still decodes exactly.
TEST(ModemRoundTrip, AttenuatedAndNoisyLine) {
    std::mt19937 rng(43);
    std::normal_distribution<double> noise(0.0, 600.0);
    auto line = [&](std::span<const std::int16_t> w, std::size_t lead, std::size_t trail) {
        auto out = framed(w, lead, trail);
        for (auto& s : out) s = static_cast<std::int16_t>(std::clamp(s / 4 + noise(rng), -32768.0, 32767.0));
        return out;
    };
    for (int i = 0; i < 5; ++i) {
        const Bytes answer = randomFrame(rng, 11 + static_cast<std::size_t>(rng() % 200));
        SquareFskModulator f2f(kF2fReaderModulation);
        F2fDemodulator f2fSdk;
        ASSERT_TRUE(f2f.GetPlayData(answer));
        EXPECT_EQ(demodulate(f2fSdk, line(f2f.playbuffer(), 900, 3200), kRecorderBlock8k), std::vector<Bytes>{answer});
        SquareFskModulator four(k4kModulation);
        FourKDemodulator fourSdk;
        ASSERT_TRUE(four.GetPlayData(answer));
        EXPECT_EQ(demodulate(fourSdk, line(four.playbuffer(), 900, 12800), kRecorderBlock32k),
                  std::vector<Bytes>{answer});
        Bell202Modulator bell(kBell202ReaderModulation);
        Bell202Demodulator bellSdk;
        ASSERT_TRUE(bell.GetPlayData(answer));
        EXPECT_EQ(demodulate(bellSdk, line(bell.playbuffer(), 900, 3200), kRecorderBlock8k),
                  std::vector<Bytes>{answer});
    }
}

}  // namespace
}  // namespace itavo
