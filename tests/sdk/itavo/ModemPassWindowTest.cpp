// Pass windows of the three answer demodulators: a fixed seeded set of 20 answers through a
// line that grows noisier, quieter or overdriven into clipping. Each step records the count
// measured when it was written; the test fails when the count leaves that count ± 2 frames,
// below (a regression) or above (the decoder improved: move the window up).
// `make bench` prints the same curves on a finer grid.
#include "sdk/itavo/Modems.h"

#include "tests/sdk/itavo/LineSweep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <string>

namespace itavo {
namespace {

constexpr int kFrames = 20;
constexpr unsigned kFrameSeed = 7;
constexpr int kWindow = 2;              // frames either side of the measured count
constexpr double kNoNoise = -INFINITY;  // dBFS

struct Step {
    double noiseDbfs;  // RMS of the line's noise
    double gain;       // applied to the reader's signal; above 1 it clips at full scale
    double snrDb;      // signal RMS (after clipping) over noise RMS, as measured
    int measured;      // answers of 20 decoded exactly when the step was recorded
};

void sweep(ModemKind modem, std::span<const Step> steps) {
    const auto frames = test::sweepFrames(kFrames, kFrameSeed);
    for (const Step& step : steps) {
        const test::Line line{step.gain, std::isinf(step.noiseDbfs) ? 0.0 : test::rmsAtDbfs(step.noiseDbfs)};
        const test::SweepResult r = test::decodeThroughLine(modem, frames, line);
        SCOPED_TRACE("noise " + std::to_string(step.noiseDbfs) + " dBFS, gain " + std::to_string(step.gain) + ", SNR " +
                     std::to_string(r.snrDb) + " dB");
        if (!std::isinf(step.noiseDbfs)) EXPECT_NEAR(r.snrDb, step.snrDb, 0.05);
        EXPECT_GE(r.decoded, std::max(0, step.measured - kWindow));
        EXPECT_LE(r.decoded, std::min(kFrames, step.measured + kWindow));
    }
}

// F2F, a square wave at full scale (−0.1 dBFS RMS): every answer decodes down to 27 dB SNR.
// A signal at −29 dBFS (±1,150) or quieter is lost over −50 dBFS of noise, 21 dB below it.
TEST(ModemPassWindow, F2f) {
    const Step steps[] = {
        // Noise rising under a full-scale signal.
        {-36, 1, 35.9, 20},
        {-30, 1, 29.9, 20},
        {-27, 1, 26.9, 20},
        {-26, 1, 25.9, 18},
        {-25, 1, 24.9, 17},
        {-24, 1, 23.9, 12},
        {-23, 1, 22.9, 10},
        {-20, 1, 19.9, 0},
        {-17, 1, 16.9, 0},
        // The signal falling over noise at −50 dBFS.
        {-50, 0.06, 25.5, 20},
        {-50, 0.045, 23.0, 20},
        {-50, 0.04, 21.9, 20},
        {-50, 0.035, 20.8, 0},
        {-50, 0.03, 19.4, 0},
        // Overdriven into clipping: a square wave only gets squarer.
        {kNoNoise, 8, INFINITY, 20},
        {-30, 2, 29.9, 20},
        {-30, 8, 29.9, 20},
    };
    sweep(ModemKind::f2f, steps);
}

// 4 kbaud at full scale (−0.1 dBFS RMS): every answer decodes down to 30 dB SNR, none below 26.
TEST(ModemPassWindow, FourK) {
    const Step steps[] = {
        // Noise rising under a full-scale signal.
        {-36, 1, 35.9, 20},
        {-33, 1, 32.9, 19},
        {-30, 1, 29.9, 20},
        {-29, 1, 28.9, 17},
        {-28, 1, 27.9, 10},
        {-27, 1, 26.9, 1},
        {-26, 1, 25.9, 0},
        {-20, 1, 19.9, 0},
        // The signal falling over noise at −50 dBFS.
        {-50, 0.03, 19.4, 20},
        {-50, 0.025, 17.9, 20},
        {-50, 0.02, 15.9, 4},
        {-50, 0.015, 13.4, 0},
        // Overdriven into clipping.
        {kNoNoise, 8, INFINITY, 20},
        {-30, 2, 29.9, 20},
        {-30, 8, 29.9, 20},
    };
    sweep(ModemKind::fourK, steps);
}

// Bell-202 at the reader's level (−3.0 dBFS RMS). Its squelch is an absolute level (200,000
// on the filtered discriminator product): line noise above about −27 dBFS keeps the detector
// from finding the end of a burst, so answers stop decoding there whatever their own level
// (−3 and −12 dBFS below: the same cliff at 23 and at 14 dB SNR). A quieter signal over
// quiet noise decodes down to about 13 dB SNR. Overdriven by more than 7 dB into clipping,
// every answer fails its check.
TEST(ModemPassWindow, Bell202) {
    const Step steps[] = {
        {-39, 1, 36.0, 20},
        {-33, 1, 30.0, 20},
        {-30, 1, 27.0, 19},
        {-28, 1, 25.0, 19},
        {-27, 1, 24.0, 20},
        {-26, 1, 23.0, 7},
        {-25, 1, 22.0, 1},
        {-24, 1, 21.0, 0},
        // The same noise under a signal 9 dB quieter (−12 dBFS): the same cliff.
        {-32, 0.355, 20.0, 20},
        {-28, 0.355, 16.0, 19},
        {-27, 0.355, 15.0, 18},
        {-26, 0.355, 14.0, 7},
        {-25, 0.355, 13.0, 1},
        {-24, 0.355, 12.0, 0},
        // A quiet signal over noise well below the squelch.
        {-36, 0.1, 13.0, 20},
        {-33, 0.1, 10.0, 12},
        {-30, 0.1, 7.0, 1},
        {-50, 0.04, 19.0, 20},
        {-50, 0.035, 17.9, 20},
        {-50, 0.03, 16.5, 0},
        // Overdrive: 2.2 (6.8 dB) still decodes, 2.4 (7.6 dB) does not.
        {kNoNoise, 2, INFINITY, 20},
        {kNoNoise, 2.2, INFINITY, 20},
        {kNoNoise, 2.4, INFINITY, 0},
        {kNoNoise, 4, INFINITY, 0},
        {-30, 2, 29.0, 19},
    };
    sweep(ModemKind::bell202, steps);
}

}  // namespace
}  // namespace itavo
