#include "sim/readers/itavo_audio/ReaderModems.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sim::itavo {

const char* modemName(Modem modem) {
    switch (modem) {
        case Modem::f2f:
            return "F2F";
        case Modem::fourK:
            return "4 kbaud";
        case Modem::bell202:
            return "Bell-202";
    }
    return "?";
}

double readerRate(Modem modem) { return modem == Modem::fourK ? 32000.0 : 8000.0; }

std::vector<std::int16_t> halveRate(std::span<const std::int16_t> samples) {
    std::vector<std::int16_t> out(samples.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::int16_t>((samples[2 * i] + samples[2 * i + 1]) / 2);
    return out;
}

namespace {

constexpr int kSamplesPerBit = 8;  // square FSK: F2F at 8 kHz, 4 kbaud at 32 kHz

double mean(std::span<const std::int16_t> s) {
    double sum = 0;
    for (auto v : s) sum += v;
    return s.empty() ? 0.0 : sum / static_cast<double>(s.size());
}

void emitRun(std::vector<std::uint8_t>& bits, double duration, double per, std::uint8_t value) {
    const auto count = static_cast<long>(std::lround(duration / per));
    for (long i = 0; i < count; ++i) bits.push_back(value);
}

}  // namespace

Bytes bitsToBytes(std::span<const std::uint8_t> bits) {
    Bytes bytes;
    std::size_t i = 0;
    while (i < bits.size()) {
        if (bits[i] != 0) {
            ++i;
            continue;
        }
        if (i + 8 >= bits.size()) break;  // the byte would not end
        std::uint8_t byte = 0;
        for (int b = 0; b < 8; ++b)
            if (bits[i + 1 + static_cast<std::size_t>(b)]) byte |= static_cast<std::uint8_t>(1u << b);
        bytes.push_back(byte);
        i += 10;  // start, 8 data bits, stop
    }
    return bytes;
}

Bytes decodeSquareFsk(std::span<const std::int16_t> burst) {
    if (burst.size() < 16) return {};
    const double m = mean(burst);
    double peak = 0;
    for (auto v : burst) peak = std::max(peak, std::abs(v - m));
    // Half the way to the peak either side: noise of a tenth of the signal adds no crossing.
    const double band = 0.5 * peak;
    if (peak < 100) return {};

    std::vector<double> crossings;
    int side = 0;  // +1 above the band, −1 below, 0 not yet known
    for (std::size_t n = 1; n < burst.size(); ++n) {
        const double v = burst[n] - m;
        const int now = v > band ? 1 : v < -band ? -1 : side;
        if (side != 0 && now != side) {
            // The crossing of the mean between the last sample on the old side and this one.
            std::size_t k = n - 1;
            while (k > 0 && (burst[k] - m) * side <= 0) --k;
            const double a = burst[k] - m;
            const double b = burst[k + 1] - m;
            const double frac = (a - b) != 0 ? a / (a - b) : 0.5;
            crossings.push_back(static_cast<double>(k) + std::clamp(frac, 0.0, 1.0));
        }
        side = now;
    }
    std::vector<std::uint8_t> bits;
    double run = 0;
    int runValue = -1;
    for (std::size_t i = 1; i < crossings.size(); ++i) {
        const double half = crossings[i] - crossings[i - 1];
        if (half > 12) {  // a gap: the burst's tail
            break;
        }
        const int value = half > 3.0 ? 1 : 0;
        if (value != runValue && runValue >= 0) {
            emitRun(bits, run, kSamplesPerBit, static_cast<std::uint8_t>(runValue));
            run = 0;
        }
        runValue = value;
        run += half;
    }
    if (runValue >= 0) emitRun(bits, run, kSamplesPerBit, static_cast<std::uint8_t>(runValue));
    return bitsToBytes(bits);
}

Bytes decodeBell202(std::span<const std::int16_t> burst) {
    constexpr double kRate = 8000.0;
    constexpr int kWindow = 7;  // samples, about one bit (6.67)
    if (burst.size() < 4 * kWindow) return {};
    const double m = mean(burst);
    const double markStep = 2 * std::numbers::pi * 1200.0 / kRate;
    const double spaceStep = 2 * std::numbers::pi * 2200.0 / kRate;

    // Sliding sums of x·cos and x·sin for each tone over the last kWindow samples.
    std::vector<double> mi(burst.size()), mq(burst.size()), si(burst.size()), sq(burst.size());
    for (std::size_t n = 0; n < burst.size(); ++n) {
        const double x = burst[n] - m;
        mi[n] = x * std::cos(markStep * static_cast<double>(n));
        mq[n] = x * std::sin(markStep * static_cast<double>(n));
        si[n] = x * std::cos(spaceStep * static_cast<double>(n));
        sq[n] = x * std::sin(spaceStep * static_cast<double>(n));
    }
    double a = 0, b = 0, c = 0, d = 0;
    std::vector<std::uint8_t> decision(burst.size(), 1);
    for (std::size_t n = 0; n < burst.size(); ++n) {
        a += mi[n];
        b += mq[n];
        c += si[n];
        d += sq[n];
        if (n >= kWindow) {
            a -= mi[n - kWindow];
            b -= mq[n - kWindow];
            c -= si[n - kWindow];
            d -= sq[n - kWindow];
        }
        decision[n] = (a * a + b * b) >= (c * c + d * d) ? 1 : 0;
    }

    // Bit clock: 2^32 · 1,200 / 8,000 a sample; a bit is taken when the phase wraps from
    // positive to negative (as a signed value), half a bit after the transitions it is pulled to.
    constexpr std::uint32_t kStep = 644245094u;
    std::uint32_t phase = 0;
    std::vector<std::uint8_t> bits;
    for (std::size_t n = 1; n < decision.size(); ++n) {
        const auto before = static_cast<std::int32_t>(phase);
        phase += kStep;  // unsigned: the wrap is exact
        if (before > 0 && static_cast<std::int32_t>(phase) < 0) bits.push_back(decision[n]);
        if (decision[n] != decision[n - 1])
            phase = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int32_t>(phase) * 0.6));
    }
    return bitsToBytes(bits);
}

std::vector<std::uint8_t> frameBits(std::span<const std::uint8_t> bytes, const BurstShape& shape) {
    std::vector<std::uint8_t> bits;
    for (int i = 0; i < shape.preamblePairs; ++i) {
        bits.push_back(0);
        bits.push_back(1);
    }
    bits.insert(bits.end(), static_cast<std::size_t>(std::max(shape.preambleOnes, 0)), 1);
    for (std::uint8_t byte : bytes) {
        bits.push_back(0);
        for (int b = 0; b < 8; ++b) bits.push_back((byte >> b) & 1);
        bits.push_back(1);
    }
    bits.insert(bits.end(), static_cast<std::size_t>(std::max(shape.trailBits, 0)), 1);
    return bits;
}

std::vector<std::int16_t> renderSquareFsk(std::span<const std::uint8_t> bits, double amplitude, int silence) {
    // A phase accumulator of 2^32 a cycle: a "1" turns once in 8 samples, a "0" twice. The
    // first half of each cycle is high, so every bit starts on a rising edge.
    const auto high = static_cast<std::int16_t>(std::clamp(amplitude, 0.0, 32767.0));
    std::vector<std::int16_t> out(static_cast<std::size_t>(std::max(silence, 0)), 0);
    out.reserve(out.size() + bits.size() * kSamplesPerBit);
    std::uint32_t phase = 0;
    for (std::uint8_t bit : bits) {
        const std::uint32_t step = bit ? (1u << 29) : (1u << 30);
        for (int s = 0; s < kSamplesPerBit; ++s) {
            out.push_back(phase < (1u << 31) ? high : static_cast<std::int16_t>(-high));
            phase += step;
        }
    }
    return out;
}

std::vector<std::int16_t> renderBell202(std::span<const std::uint8_t> bits, double sampleRate, double amplitude) {
    std::vector<std::int16_t> out;
    double phase = 0;
    std::size_t sample = 0;
    for (std::size_t k = 0; k < bits.size(); ++k) {
        const auto end = static_cast<std::size_t>(std::floor(static_cast<double>(k + 1) * sampleRate / 1200.0));
        const double step = 2 * std::numbers::pi * (bits[k] ? 1200.0 : 2200.0) / sampleRate;
        for (; sample < end; ++sample) {
            out.push_back(static_cast<std::int16_t>(std::lround(amplitude * std::sin(phase))));
            phase += step;
        }
    }
    return out;
}

}  // namespace sim::itavo
