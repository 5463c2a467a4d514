// Throughput of the three audio modems, in samples per second and as a multiple of real
// time at each direction's rate. Demodulators get recordings of answers with silence
// between them (two thirds signal), in recorder-sized blocks (0.2 s). Then the decode curves
// of the answer demodulators over noise, signal level and clipping.
#include "sdk/itavo/HexCodec.h"
#include "sdk/itavo/Modems.h"

#include "tests/sdk/itavo/AnswerFrames.h"
#include "tests/sdk/itavo/LineSweep.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>

namespace {

using namespace itavo;

void report(benchmark::State& state, std::size_t samplesPerIteration, int sampleRate) {
    const double samples = static_cast<double>(samplesPerIteration) * static_cast<double>(state.iterations());
    state.counters["samples/s"] = benchmark::Counter(samples, benchmark::Counter::kIsRate);
    state.counters["x_realtime"] = benchmark::Counter(samples / sampleRate, benchmark::Counter::kIsRate);
}

// A recording of `frames` answers, each followed by half its own length of silence.
template <typename Render>
std::vector<std::int16_t> recording(Render render, int frames) {
    std::mt19937 rng(1);
    std::vector<std::int16_t> out;
    for (int i = 0; i < frames; ++i) {
        auto wave = render(test::randomFrame(rng, 100 + static_cast<std::size_t>(rng() % 300)));
        out.insert(out.end(), wave.begin(), wave.end());
        out.resize(out.size() + wave.size() / 2, 0);
    }
    return out;
}

const std::string kPayload = std::string(2 * 200, '5');  // a 200-byte command

void BM_F2fModulate(benchmark::State& state) {
    std::size_t n = 0;
    for (auto _ : state) {
        auto wave = f2fModulator().GetCmdData(kPayload);
        benchmark::DoNotOptimize(wave.data());
        n = wave.size();
    }
    report(state, n, hostSampleRate(ModemKind::f2f));
}

void BM_FourKModulate(benchmark::State& state) {
    std::size_t n = 0;
    for (auto _ : state) {
        auto wave = itavo4kModulator().GetCmdData(kPayload);
        benchmark::DoNotOptimize(wave.data());
        n = wave.size();
    }
    report(state, n, hostSampleRate(ModemKind::fourK));
}

void BM_Bell202Modulate(benchmark::State& state) {
    std::size_t n = 0;
    for (auto _ : state) {
        auto wave = bell202Modulator().GetCmdData(kPayload);
        benchmark::DoNotOptimize(wave.data());
        n = wave.size();
    }
    report(state, n, hostSampleRate(ModemKind::bell202));
}

// The same 200-byte command from a fresh modulator and from one that has already rendered
// `lateSamples` samples (past 10^8 radians of oscillator phase for every modem): "late/fresh" is
// the cost ratio, which stays at 1 when the oscillator's phase is kept bounded.
template <typename Modulator>
void freshAndLate(benchmark::State& state, Modulator fresh, Modulator late, int sampleRate) {
    constexpr std::uint64_t kLateSamples = 200'000'000;
    for (std::uint64_t done = 0; done < kLateSamples;) done += late.GetCmdData(kPayload).size();
    using Clock = std::chrono::steady_clock;
    Clock::duration freshTime{}, lateTime{};
    std::size_t n = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        auto a = fresh.GetCmdData(kPayload);
        auto t1 = Clock::now();
        auto b = late.GetCmdData(kPayload);
        auto t2 = Clock::now();
        benchmark::DoNotOptimize(a.data());
        benchmark::DoNotOptimize(b.data());
        freshTime += t1 - t0;
        lateTime += t2 - t1;
        n = a.size() + b.size();
    }
    report(state, n, sampleRate);
    state.counters["late/fresh"] = std::chrono::duration<double>(lateTime) / std::chrono::duration<double>(freshTime);
}

void BM_F2fModulateFreshAndLate(benchmark::State& state) {
    freshAndLate(state, SquareFskCommandModulator(kF2fHostModulation, true),
                 SquareFskCommandModulator(kF2fHostModulation, true), hostSampleRate(ModemKind::f2f));
}
void BM_FourKModulateFreshAndLate(benchmark::State& state) {
    freshAndLate(state, SquareFskCommandModulator(k4kModulation, false),
                 SquareFskCommandModulator(k4kModulation, false), hostSampleRate(ModemKind::fourK));
}
void BM_Bell202ModulateFreshAndLate(benchmark::State& state) {
    freshAndLate(state, Bell202CommandModulator(), Bell202CommandModulator(), hostSampleRate(ModemKind::bell202));
}

template <typename Demodulator>
void demodulateBench(benchmark::State& state, const std::vector<std::int16_t>& input, std::size_t block, int rate,
                     int expected) {
    Demodulator demodulator;
    for (auto _ : state) {
        auto frames = demodulate(demodulator, input, block);
        if (static_cast<int>(frames.size()) != expected) state.SkipWithError("frames lost");
        benchmark::DoNotOptimize(frames.data());
    }
    report(state, input.size(), rate);
}

void BM_F2fDemodulate(benchmark::State& state) {
    SquareFskModulator reader(kF2fReaderModulation);
    static const auto input = recording(
        [&](const Bytes& f) {
            reader.GetPlayData(f);
            return std::vector<std::int16_t>(reader.playbuffer().begin(), reader.playbuffer().end());
        },
        20);
    demodulateBench<F2fDemodulator>(state, input, kRecorderBlock8k, readerSampleRate(ModemKind::f2f), 20);
}

void BM_FourKDemodulate(benchmark::State& state) {
    SquareFskModulator reader(k4kModulation);
    static const auto input = recording(
        [&](const Bytes& f) {
            reader.GetPlayData(f);
            return std::vector<std::int16_t>(reader.playbuffer().begin(), reader.playbuffer().end());
        },
        20);
    demodulateBench<FourKDemodulator>(state, input, kRecorderBlock32k, readerSampleRate(ModemKind::fourK), 20);
}

void BM_Bell202Demodulate(benchmark::State& state) {
    Bell202Modulator reader(kBell202ReaderModulation);
    static const auto input = recording(
        [&](const Bytes& f) {
            reader.GetPlayData(f);
            return std::vector<std::int16_t>(reader.playbuffer().begin(), reader.playbuffer().end());
        },
        20);
    demodulateBench<Bell202Demodulator>(state, input, kRecorderBlock8k, readerSampleRate(ModemKind::bell202), 20);
}

// Noise alone: the detectors' cost when nothing locks (the Bell-202 level search is the
// expensive case).
void BM_Bell202DemodulateNoise(benchmark::State& state) {
    static const auto input = [] {
        std::mt19937 rng(2);
        std::normal_distribution<double> noise(0.0, 8000.0);
        std::vector<std::int16_t> out(8000 * 10);
        for (auto& s : out) s = static_cast<std::int16_t>(std::clamp(noise(rng), -32768.0, 32767.0));
        return out;
    }();
    demodulateBench<Bell202Demodulator>(state, input, kRecorderBlock8k, 8000, 0);
}

}  // namespace

BENCHMARK(BM_F2fModulate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FourKModulate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Bell202Modulate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_F2fModulateFreshAndLate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FourKModulateFreshAndLate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Bell202ModulateFreshAndLate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_F2fDemodulate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FourKDemodulate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bell202Demodulate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bell202DemodulateNoise)->Unit(benchmark::kMillisecond);

// Pass-window curves: the line sweeps of the modem tests on a finer grid, one row per line
// condition, 20 answers each ("decoded" of 20; signal and noise RMS in dBFS).
void reportSweep(benchmark::State& state, ModemKind modem, const test::Line& line) {
    static const auto frames = test::sweepFrames(20, 7);
    test::SweepResult r;
    for (auto _ : state) r = test::decodeThroughLine(modem, frames, line);
    state.counters["decoded"] = r.decoded;
    state.counters["signal_dBFS"] = r.signalDbfs;
    state.counters["noise_dBFS"] = line.noiseRms > 0 ? test::dbfs(line.noiseRms) : -INFINITY;
    state.counters["snr_dB"] = r.snrDb;
}

// Noise rising under the reader's own level; range(0) is the noise in dBFS.
void BM_CurveNoise(benchmark::State& state, ModemKind modem) {
    reportSweep(state, modem, {1.0, test::rmsAtDbfs(static_cast<double>(state.range(0)))});
}
// The signal attenuated by −range(0) dB over noise at −50 dBFS.
void BM_CurveSignal(benchmark::State& state, ModemKind modem) {
    reportSweep(state, modem, {std::pow(10.0, -static_cast<double>(state.range(0)) / 20.0), test::rmsAtDbfs(-50)});
}
// The signal overdriven by range(0) dB into full-scale clipping, noise at −40 dBFS.
void BM_CurveOverdrive(benchmark::State& state, ModemKind modem) {
    reportSweep(state, modem, {std::pow(10.0, static_cast<double>(state.range(0)) / 20.0), test::rmsAtDbfs(-40)});
}
// Bell-202 only: noise rising under a signal 9 dB below the reader's level; the squelch
// stops decoding at the same noise level as at full level.
void BM_CurveNoiseQuietBell202(benchmark::State& state) {
    reportSweep(state, ModemKind::bell202, {0.355, test::rmsAtDbfs(static_cast<double>(state.range(0)))});
}

BENCHMARK_CAPTURE(BM_CurveNoise, f2f, ModemKind::f2f)->DenseRange(-40, -16, 1)->Iterations(1);
BENCHMARK_CAPTURE(BM_CurveNoise, fourK, ModemKind::fourK)->DenseRange(-40, -16, 1)->Iterations(1);
BENCHMARK_CAPTURE(BM_CurveNoise, bell202, ModemKind::bell202)->DenseRange(-40, -16, 1)->Iterations(1);
BENCHMARK(BM_CurveNoiseQuietBell202)->DenseRange(-40, -16, 1)->Iterations(1);
BENCHMARK_CAPTURE(BM_CurveSignal, f2f, ModemKind::f2f)->DenseRange(0, 40, 2)->Iterations(1);
BENCHMARK_CAPTURE(BM_CurveSignal, fourK, ModemKind::fourK)->DenseRange(0, 40, 2)->Iterations(1);
BENCHMARK_CAPTURE(BM_CurveSignal, bell202, ModemKind::bell202)->DenseRange(0, 40, 2)->Iterations(1);
BENCHMARK_CAPTURE(BM_CurveOverdrive, f2f, ModemKind::f2f)->DenseRange(0, 18, 1)->Iterations(1);
BENCHMARK_CAPTURE(BM_CurveOverdrive, fourK, ModemKind::fourK)->DenseRange(0, 18, 1)->Iterations(1);
BENCHMARK_CAPTURE(BM_CurveOverdrive, bell202, ModemKind::bell202)->DenseRange(0, 18, 1)->Iterations(1);
