// The emulated reader's modems against the phone's: commands rendered by the SDK's
// modulators decode on the reader's side, answers rendered on the reader's side decode in
// the SDK's demodulators, on a clean line and through gain, DC offset and noise.
#include "sim/readers/itavo_audio/HostFrame.h"
#include "sim/readers/itavo_audio/ReaderModems.h"

#include <gtest/gtest.h>

#include <random>

#include "sdk/itavo/Bell202Modulator.h"
#include "sdk/itavo/CommandMac.h"
#include "sdk/itavo/Frame.h"
#include "sdk/itavo/HexCodec.h"
#include "sdk/itavo/Modems.h"
#include "sdk/itavo/SquareFskModulator.h"

namespace sim::itavo {
namespace {

using ::itavo::ModemKind;

// Copies the SDK's MAC key into the reader's MacKey type, so commands the SDK's modulators sign
// pass the reader's MAC check, and a flipped byte of it fails that check.
MacKey key() {
    MacKey k;
    const auto sdk = ::itavo::f2f_mackey8();
    std::copy(sdk.begin(), sdk.end(), k.begin());
    return k;
}

// Line impairments applied by hand (the jack's line model does the same in the session tests).
std::vector<std::int16_t> line(std::span<const std::int16_t> in, double gain, double dc, double noise,
                               std::uint32_t seed) {
    // Each call seeds its own generator, so every impaired wave is reproducible from its seed. The
    // result is clamped before the cast so a loud sample cannot wrap: 32000 at gain 1.0 with a DC
    // offset of 1000 gives 33000, which becomes 32767.
    std::mt19937 rng(seed);
    std::normal_distribution<double> normal(0, 1);
    std::vector<std::int16_t> out(in.size());
    for (std::size_t i = 0; i < in.size(); ++i)
        out[i] = static_cast<std::int16_t>(std::clamp(in[i] * gain + dc + noise * normal(rng), -32767.0, 32767.0));
    return out;
}

struct LineCase {
    const char* name;
    double gain, dc, noise;
};
// Three line conditions: unchanged; a fifth of the level with a positive offset; half the level
// with a negative offset and Gaussian noise of standard deviation 500.
constexpr LineCase kLines[] = {
    {"clean", 1.0, 0, 0},
    {"quiet with an offset", 0.2, 300, 0},
    {"noisy", 0.5, -200, 500},
};

// The modulators are static, so each one is built once and reused by every case. The span is
// copied into the returned vector. A modem matched by none of the branches yields an empty wave.
std::vector<std::int16_t> hostWave(Modem modem, const std::string& payloadHex) {
    std::span<const std::int16_t> wave;
    static ::itavo::SquareFskCommandModulator f2f(::itavo::kF2fHostModulation, true);
    static ::itavo::SquareFskCommandModulator fourK(::itavo::k4kModulation, false);
    static ::itavo::Bell202CommandModulator bell;
    if (modem == Modem::f2f) wave = f2f.GetCmdData(payloadHex);
    if (modem == Modem::fourK) wave = fourK.GetCmdData(payloadHex);
    if (modem == Modem::bell202) wave = bell.GetCmdData(payloadHex);
    return {wave.begin(), wave.end()};
}

TEST(ReaderModems, CommandsFromThePhonesModulatorsDecodeOnTheReadersSide) {
    std::mt19937 rng(7);
    for (Modem modem : {Modem::f2f, Modem::fourK, Modem::bell202}) {
        for (const LineCase& l : kLines) {
            // The payload is 00 02 A0 1E, then the data length as two big-endian bytes, then that
            // many random bytes. For 300 the length bytes are 01 2C. The code checked below is
            // 0x02A0 from bytes one and two, and the timeout is 0x1E.
            for (std::size_t dataLength : {0u, 9u, 120u, 243u, 300u}) {  // 243: a 249-byte padded payload
                SCOPED_TRACE(std::string(modemName(modem)) + ", " + l.name + ", " + std::to_string(dataLength));
                ::itavo::Bytes payload = {0x00,
                                          0x02,
                                          0xA0,
                                          0x1E,
                                          static_cast<std::uint8_t>(dataLength >> 8),
                                          static_cast<std::uint8_t>(dataLength)};
                for (std::size_t i = 0; i < dataLength; ++i) payload.push_back(static_cast<std::uint8_t>(rng()));
                // The noise seed comes from the test's own seeded generator, so each case gets
                // different noise but the whole run repeats exactly.
                auto wave = line(hostWave(modem, ::itavo::bytesToHex(payload)), l.gain, l.dc, l.noise, rng());
                // The 4K wave is decoded as rendered. F2F and Bell 202 waves go through halveRate
                // first.
                const auto burst = modem == Modem::fourK ? wave : halveRate(wave);
                const Bytes bytes = modem == Modem::bell202 ? decodeBell202(burst) : decodeSquareFsk(burst);
                FrameFault fault;
                auto command = findHostFrame(bytes, modem, key(), fault);
                ASSERT_TRUE(command) << faultName(fault);
                EXPECT_EQ(command->payload, payload);
                EXPECT_EQ(command->code(), 0x02A0);
                EXPECT_EQ(command->timeout, 0x1E);
            }
        }
    }
}

// Two refusals: a key differing in one bit gives badMac, and the right key with the last decoded
// byte's low bit flipped gives badCheck. The same fault variable is reused and overwritten by the
// second call.
TEST(ReaderModems, AWrongMacOrCheckByteIsRefused) {
    const std::string payload = "000200030000";
    auto wave = hostWave(Modem::bell202, payload);
    const Bytes bytes = decodeBell202(halveRate(wave));
    FrameFault fault;
    MacKey other = key();
    other[0] ^= 0x02;
    EXPECT_FALSE(findHostFrame(bytes, Modem::bell202, other, fault));
    EXPECT_EQ(fault, FrameFault::badMac);
    Bytes broken = decodeSquareFsk(halveRate(hostWave(Modem::f2f, payload)));
    broken.back() ^= 1;
    EXPECT_FALSE(findHostFrame(broken, Modem::f2f, key(), fault));
    EXPECT_EQ(fault, FrameFault::badCheck);
}

TEST(ReaderModems, AnswersFromTheReadersModulatorsDecodeInThePhonesDemodulators) {
    std::mt19937 rng(11);
    for (Modem modem : {Modem::f2f, Modem::fourK, Modem::bell202}) {
        for (const LineCase& l : kLines) {
            for (std::size_t dataLength : {1u, 30u, 200u, 400u}) {
                SCOPED_TRACE(std::string(modemName(modem)) + ", " + l.name + ", " + std::to_string(dataLength));
                Bytes data(dataLength);
                for (auto& b : data) b = static_cast<std::uint8_t>(rng());
                const Bytes answer = answerFrame(0x02, 0xA0, 0x00, data);
                const bool bell = modem == Modem::bell202;
                // Bell 202 and the square-FSK modems get different burst shapes. Each wave is
                // rendered at amplitude 30000 before the line impairs it.
                const auto bits = frameBits(answer, bell ? BurstShape{160, 80, 3} : BurstShape{0, 100, 3});
                auto wave = bell ? renderBell202(bits, 8000, 30000) : renderSquareFsk(bits, 30000);
                // The trailing 3200 zero samples let the demodulator see the burst end; without
                // them the frame may never be reported.
                wave.resize(wave.size() + 3200, 0);  // the line goes quiet after the answer
                wave = line(wave, l.gain, l.dc, l.noise, rng());
                std::vector<::itavo::Bytes> frames;
                if (modem == Modem::f2f) {
                    ::itavo::F2fDemodulator d;
                    frames = ::itavo::demodulate(d, wave, ::itavo::kRecorderBlock8k);
                } else if (modem == Modem::fourK) {
                    ::itavo::FourKDemodulator d;
                    // The 4K demodulator is fed in 32k recorder blocks, the other two in 8k
                    // blocks.
                    frames = ::itavo::demodulate(d, wave, ::itavo::kRecorderBlock32k);
                } else {
                    ::itavo::Bell202Demodulator d;
                    frames = ::itavo::demodulate(d, wave, ::itavo::kRecorderBlock8k);
                }
                // Exactly one frame is required, so noise must neither split the answer nor add a
                // spurious frame.
                ASSERT_EQ(frames.size(), 1u);
                EXPECT_EQ(frames[0], answer);
            }
        }
    }
}

}  // namespace
}  // namespace sim::itavo
