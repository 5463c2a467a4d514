// Answers through a simulated line, for the modem pass-window tests and the benchmark that
// prints their curves: a fixed seeded set of frames, rendered as the reader plays them,
// passed through gain, white Gaussian noise and clipping, then demodulated as the recorder
// delivers them. The result is how many frames came back exactly.
#pragma once

#include "sdk/itavo/Modems.h"

#include "tests/sdk/itavo/AnswerFrames.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace itavo::test {

// Full scale of a 16-bit sample: 0 dBFS is an RMS of 32,768.
inline constexpr double kFullScale = 32768.0;

inline double dbfs(double rms) { return 20.0 * std::log10(rms / kFullScale); }
inline double rmsAtDbfs(double level) { return kFullScale * std::pow(10.0, level / 20.0); }

// What the line does to the reader's signal, in this order: gain, noise, clipping at ±clip
// (a clip of 32,767 is only the sample range).
struct Line {
    double gain = 1.0;
    double noiseRms = 0.0;  // sample units
    double clip = 32767.0;
};

struct SweepResult {
    int decoded = 0;        // frames that came back exactly
    int sent = 0;           // frames sent
    double signalDbfs = 0;  // RMS of the signal bursts after gain and clipping
    double snrDb = 0;       // signal RMS over noise RMS (infinite without noise)
};

// `count` answer frames of 11 to 60 bytes, the same for every call with the same seed.
inline std::vector<Bytes> sweepFrames(int count, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<Bytes> frames;
    for (int i = 0; i < count; ++i) frames.push_back(randomFrame(rng, 11 + rng() % 50));
    return frames;
}

// The reader's waveform of one answer (its rate: readerSampleRate(modem)).
inline std::vector<std::int16_t> readerWaveform(ModemKind modem, const Bytes& frame) {
    if (modem == ModemKind::bell202) {
        Bell202Modulator m(kBell202ReaderModulation);
        m.GetPlayData(frame);
        return {m.playbuffer().begin(), m.playbuffer().end()};
    }
    SquareFskModulator m(modem == ModemKind::f2f ? kF2fReaderModulation : k4kModulation);
    m.GetPlayData(frame);
    return {m.playbuffer().begin(), m.playbuffer().end()};
}

// Sends `frames` one after another, each after 0.1 s and followed by 0.3 s of line (noise
// included), through one demodulator in recorder-sized blocks.
inline SweepResult decodeThroughLine(ModemKind modem, const std::vector<Bytes>& frames, const Line& line,
                                     unsigned noiseSeed = 1) {
    const int rate = readerSampleRate(modem);
    const double clip = std::min(line.clip, 32767.0);
    std::vector<double> clean;
    double signalEnergy = 0.0;  // of the bursts as they would arrive without noise (clipped too)
    std::size_t signalSamples = 0;
    for (const Bytes& frame : frames) {
        clean.resize(clean.size() + static_cast<std::size_t>(rate / 10), 0.0);
        for (std::int16_t s : readerWaveform(modem, frame)) {
            const double v = line.gain * s;
            clean.push_back(v);
            const double arriving = std::clamp(v, -clip, clip);
            signalEnergy += arriving * arriving;
            ++signalSamples;
        }
        clean.resize(clean.size() + static_cast<std::size_t>(rate * 3 / 10), 0.0);
    }
    std::mt19937 rng(noiseSeed);
    std::normal_distribution<double> noise(0.0, line.noiseRms > 0 ? line.noiseRms : 1.0);
    std::vector<std::int16_t> recording(clean.size());
    for (std::size_t i = 0; i < clean.size(); ++i) {
        const double v = clean[i] + (line.noiseRms > 0 ? noise(rng) : 0.0);
        recording[i] = static_cast<std::int16_t>(std::lround(std::clamp(v, -clip, clip)));
    }

    std::vector<Bytes> got;
    const std::size_t block = recorderBlock(rate);
    switch (modem) {
        case ModemKind::f2f:
            got = demodulate(*std::make_unique<F2fDemodulator>(), recording, block);
            break;
        case ModemKind::fourK:
            got = demodulate(*std::make_unique<FourKDemodulator>(), recording, block);
            break;
        case ModemKind::bell202:
            got = demodulate(*std::make_unique<Bell202Demodulator>(), recording, block);
            break;
    }
    SweepResult r;
    r.sent = static_cast<int>(frames.size());
    for (const Bytes& frame : frames) {
        auto found = std::find(got.begin(), got.end(), frame);
        if (found == got.end()) continue;
        ++r.decoded;
        got.erase(found);
    }
    const double signalRms = std::sqrt(signalEnergy / static_cast<double>(std::max<std::size_t>(signalSamples, 1)));
    r.signalDbfs = dbfs(signalRms);
    r.snrDb = line.noiseRms > 0 ? 20.0 * std::log10(signalRms / line.noiseRms) : INFINITY;
    return r;
}

}  // namespace itavo::test
