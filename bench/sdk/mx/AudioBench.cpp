// The audio jack's budgets. Decoding: a full 50,000-sample burst (1.04 s) of noise and of a
// 256-byte frame, which must take under a tenth of their duration (they are decoded in the input
// callback, whose budget is about two 83 ms buffers); the per-buffer start and end searches.
// Sending: a 256-byte frame's waveform and the link's work per 250-byte segment (framing,
// waveform, the acknowledgement that moves it on), under 1% of their 1.1 s of air time.
// `x_realtime` is audio seconds per second of work.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>

#include "sdk/mx/link/AudioInputDecoder.h"
#include "sdk/mx/link/Crc8.h"
#include "sdk/mx/link/NVAudioPort.h"
#include "sdk/mx/link/NVWaveData.h"
#include "sim/readers/mx/MxAudioModem.h"
#include "tests/sdk/mx/link/IdleAudioCore.h"

namespace {

constexpr double kRate = 48000.0;
constexpr double kOutputFrameRate = 48000.0;  // stereo frames per second

void realtime(benchmark::State& state, double audioSeconds) {
    state.counters["x_realtime"] =
        benchmark::Counter(audioSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

std::vector<std::int16_t> noise(std::size_t n, double sigma, unsigned seed = 9) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> d(0, sigma);
    std::vector<std::int16_t> out(n);
    for (auto& s : out) s = static_cast<std::int16_t>(std::clamp(d(rng), -32768.0, 32767.0));
    return out;
}

mx::Bytes randomFrame(std::size_t payload) {
    std::mt19937 rng(4);
    mx::Bytes p(payload);
    for (auto& b : p) b = static_cast<std::uint8_t>(rng());
    return mx::NVAudioPort::pack(p, 0x90);
}

// Strong noise decoded as both line codes (the class taken from a lead-in heard before it).
void BM_DecodeNoiseBurst(benchmark::State& state) {
    const auto burst = noise(mx::kNLBurstSamples, static_cast<double>(state.range(0)));
    const int n = static_cast<int>(burst.size());
    std::vector<std::int16_t> tone;
    for (int i = 0; i < 20; ++i) tone.insert(tone.end(), 10, static_cast<std::int16_t>(i % 2 ? -20000 : 20000));
    mx::NLAudioDecoder decoder;
    mx::NLDecodeResult result;
    for (auto _ : state) {
        decoder.detectStartBlock(tone, 0, static_cast<int>(tone.size()));
        benchmark::DoNotOptimize(decoder.decode(burst, n, result));
    }
    realtime(state, n / kRate);
}
BENCHMARK(BM_DecodeNoiseBurst)->Arg(3000)->Arg(9000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The worst burst for the data-start search: a lead-in that never ends (a 2400 Hz tone, such as
// the phone's own carrier leaking into the microphone).
void BM_DecodeToneBurst(benchmark::State& state) {
    std::vector<std::int16_t> burst;
    for (int i = 0; burst.size() < mx::kNLBurstSamples - 1; ++i)
        burst.insert(burst.end(), 10, static_cast<std::int16_t>(i % 2 ? -20000 : 20000));
    burst.resize(mx::kNLBurstSamples - 1);
    const int n = static_cast<int>(burst.size());
    mx::NLAudioDecoder decoder;
    mx::NLDecodeResult result;
    for (auto _ : state) {
        decoder.detectStartBlock(burst, 0, n);
        benchmark::DoNotOptimize(decoder.decode(burst, n, result));
    }
    realtime(state, n / kRate);
}
BENCHMARK(BM_DecodeToneBurst)->Unit(benchmark::kMillisecond);

// The longest answer frame the reader sends, in a full burst.
void BM_DecodeFrameBurst(benchmark::State& state) {
    sim::MxLineCode code;
    code.kind = state.range(0) ? sim::MxLineCode::Kind::manchester : sim::MxLineCode::Kind::fsk2;
    auto burst = sim::mxModulate(randomFrame(250), code);
    burst.insert(burst.begin(), 4000, 0);
    burst.resize(mx::kNLBurstSamples - 1, 0);
    const int n = static_cast<int>(burst.size());
    mx::NLAudioDecoder decoder;
    mx::NLDecodeResult result;
    for (auto _ : state) {
        decoder.detectStartBlock(burst, 0, n);
        if (decoder.decode(burst, n, result) != 1) state.SkipWithError("frame not decoded");
    }
    realtime(state, n / kRate);
}
BENCHMARK(BM_DecodeFrameBurst)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// What every input buffer costs: the start search while waiting, the end search while collecting.
// The buffers are 64 different ones in turn, as a jack gives: one buffer searched again and again
// lets the branch predictor learn its noise.
void BM_InputBufferSearches(benchmark::State& state) {
    std::vector<std::vector<std::int16_t>> buffers;
    for (unsigned seed = 0; seed < 64; ++seed) buffers.push_back(noise(4000, 12000, seed));
    mx::NLAudioDecoder decoder;
    std::size_t next = 0;
    for (auto _ : state) {
        const auto& buffer = buffers[next++ % buffers.size()];
        benchmark::DoNotOptimize(decoder.detectStartBlock(buffer, 0, 4000));
        benchmark::DoNotOptimize(decoder.detectEndBlock(buffer, 0, 4000));
    }
    realtime(state, 4000 / kRate);
}
BENCHMARK(BM_InputBufferSearches);

void BM_SendWaveform256(benchmark::State& state) {
    const auto frame = randomFrame(250);
    std::size_t bytes = 0;
    for (auto _ : state) {
        mx::NVFSKSendCmdData wave(frame);
        bytes = wave.fill()->waveData().size();
        benchmark::DoNotOptimize(bytes);
    }
    realtime(state, static_cast<double>(bytes / 2) / kOutputFrameRate);
}
BENCHMARK(BM_SendWaveform256)->Unit(benchmark::kMillisecond);

// A 750-byte request: three segments, each framed, turned into its waveform and moved on by the
// reader's acknowledgement (and the completion of its playing).
void BM_LinkSegments(benchmark::State& state) {
    auto port = std::make_shared<mx::NVAudioPort>(std::make_shared<mx::test::IdleAudioCore>());
    port->initialized();
    port->start();
    const mx::Bytes request(750, 0x5C);
    const mx::Bytes ack0{0xA5, 0x20, 0x01, 0x11, 0x93, 0x5A};
    const mx::Bytes ack1{0xA5, 0x30, 0x01, 0x11, 0xD9, 0x5A};
    for (auto _ : state) {
        port->sendCommand(request);
        port->onAudioSendCompleted();
        port->onReceivedMessage(ack0);
        port->onAudioSendCompleted();
        port->onReceivedMessage(ack1);
        port->onAudioSendCompleted();
        port->onReceivedMessage(ack0);
    }
    state.counters["segments/s"] = benchmark::Counter(3.0 * state.iterations(), benchmark::Counter::kIsRate);
    realtime(state, 3 * 1.1);  // each segment's waveform plays 1.1 s
    port->stop();
}
BENCHMARK(BM_LinkSegments)->Unit(benchmark::kMillisecond);

}  // namespace
