/*
 * Gives each modem's sample rates, hands out one instance of every modulator and demodulator, and
 * turns a whole recording into decoded frames. The three demodulate overloads share one block loop
 * that slices the samples as the recorder delivers them and feeds each slice to the demodulator.
 * Each overload then asks its demodulator for a finished frame in that modem's own way and keeps
 * only the frames reported as DECODEOK.
 */
#include "sdk/itavo/Modems.h"

#include <algorithm>

namespace itavo {

// 4 kbaud uses 32 kHz in both directions; F2F and Bell-202 send at 16 kHz and are answered at 8
// kHz.
int hostSampleRate(ModemKind kind) { return kind == ModemKind::fourK ? 32000 : 16000; }
int readerSampleRate(ModemKind kind) { return kind == ModemKind::fourK ? 32000 : 8000; }
// A fifth of the rate is 0.2 s of audio: 8000 gives 1600 samples, 32000 gives 6400.
std::size_t recorderBlock(int sampleRate) { return static_cast<std::size_t>(sampleRate) / 5; }

SquareFskCommandModulator& f2fModulator() {
    // A function-local static is built on first use, and its construction is thread-safe; the F2F
    // instance pads payloads and the 4 kbaud one below does not.
    static SquareFskCommandModulator instance(kF2fHostModulation, true);
    return instance;
}
SquareFskCommandModulator& itavo4kModulator() {
    static SquareFskCommandModulator instance(k4kModulation, false);
    return instance;
}
Bell202CommandModulator& bell202Modulator() {
    static Bell202CommandModulator instance;
    return instance;
}
F2fDemodulator& f2fDemodulator() {
    static F2fDemodulator instance;
    return instance;
}
FourKDemodulator& itavo4kDemodulator() {
    static FourKDemodulator instance;
    return instance;
}
Bell202Demodulator& bell202Demodulator() {
    static Bell202Demodulator instance;
    return instance;
}

namespace {

template <typename Step>
void blocks(std::span<const std::int16_t> samples, std::size_t block, Step step) {
    // A block of 0 would never advance the loop, so it is raised to 1.
    block = std::max<std::size_t>(block, 1);
    for (std::size_t at = 0; at < samples.size(); at += block) {
        // The last slice takes what is left: 1000 samples in blocks of 400 give 400, 400 and 200.
        std::size_t n = std::min(block, samples.size() - at);
        step(samples.data() + at, static_cast<int>(n));
    }
}

}  // namespace

std::vector<Bytes> demodulate(F2fDemodulator& demodulator, std::span<const std::int16_t> samples, std::size_t block) {
    std::vector<Bytes> frames;
    blocks(samples, block, [&](const std::int16_t* s, int n) {
        // getsamples is called only when inputsample returns true, and the frame is copied only
        // when getsamples returns DECODEOK.
        if (demodulator.inputsample(s, n) && demodulator.getsamples() == F2fDemodulator::DECODEOK) {
            auto r = demodulator.result();
            frames.emplace_back(r.begin(), r.end());
        }
    });
    return frames;
}

std::vector<Bytes> demodulate(FourKDemodulator& demodulator, std::span<const std::int16_t> samples, std::size_t block) {
    std::vector<Bytes> frames;
    blocks(samples, block, [&](const std::int16_t* s, int n) {
        if (!demodulator.inputsample(s, n)) return;
        // getsamples runs first and its return value is ignored; whether a frame decoded is read
        // from GetFskData instead.
        demodulator.getsamples();
        if (demodulator.GetFskData() == FourKDemodulator::DECODEOK) {
            // The entry may hold bytes decoded after the check byte; the frame ends there.
            auto r = demodulator.result();
            // Bytes 1 and 2 hold a big-endian length, and 4 is added for the bytes around it: a
            // length of 0x0005 keeps at most 9 bytes. A result of fewer than 3 bytes is kept
            // whole.
            std::size_t length = r.size() >= 3 ? std::min<std::size_t>(r.size(), (r[1] << 8 | r[2]) + 4u) : r.size();
            frames.emplace_back(r.begin(), r.begin() + static_cast<long>(length));
        }
    });
    return frames;
}

std::vector<Bytes> demodulate(Bell202Demodulator& demodulator, std::span<const std::int16_t> samples,
                              std::size_t block) {
    std::vector<Bytes> frames;
    blocks(samples, block, [&](const std::int16_t* s, int n) {
        if (demodulator.inputsample(s, n) && demodulator.getsamples() == Bell202Demodulator::DECODEOK) {
            // Unlike the other two modems, Bell-202 hands the frame straight back from GetFskData
            // once getsamples has returned DECODEOK.
            auto r = demodulator.GetFskData();
            frames.emplace_back(r.begin(), r.end());
        }
    });
    return frames;
}

}  // namespace itavo
