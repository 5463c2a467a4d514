#include "sdk/mx/link/AudioInputDecoder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/log/Log.h"
#include "sdk/mx/link/Crc8.h"

namespace mx {

namespace {

// Half-wave lengths of the four classes (samples, inclusive).
constexpr int kClockRange[4][2] = {{3, 8}, {9, 13}, {14, 21}, {22, 28}};

int classOf(int length) {
    for (int c = 0; c < 4; ++c)
        if (length >= kClockRange[c][0] && length <= kClockRange[c][1]) return c;
    return -1;
}

bool strong(int peak) { return peak > kNLStrongPeak || peak < -kNLStrongPeak; }

int sign(int v) { return (v > 0) - (v < 0); }

struct HalfWave {
    int start = 0;   // its first sample
    int end = 0;     // the sample that ended it (a sign change, or in FSK2 a zero)
    int length = 0;  // samples
    int peak = 0;    // largest (positive) or smallest (negative) sample
};

// FSK2: the run of non-zero samples of one sign from `at` (a non-zero sample); a zero or a
// sample of the other sign ends it. False when the samples run out first.
bool fsk2HalfWave(Samples x, int at, int limit, HalfWave& hw) {
    const bool positive = x[static_cast<std::size_t>(at)] > 0;
    int peak = x[static_cast<std::size_t>(at)];
    int j = at + 1;
    for (; j < limit; ++j) {
        const int v = x[static_cast<std::size_t>(j)];
        if (positive ? v <= 0 : v >= 0) break;
        if (positive ? v > peak : v < peak) peak = v;
    }
    if (j >= limit) return false;
    hw = {at, j, j - at, peak};
    return true;
}

#if defined(__SSE2__)
// The largest (positive run) or smallest (negative run) of the eight lanes of `best`.
int foldPeak(__m128i best, bool positive) {
    auto fold = [&](__m128i v) { best = positive ? _mm_max_epi16(best, v) : _mm_min_epi16(best, v); };
    fold(_mm_srli_si128(best, 8));
    fold(_mm_srli_si128(best, 4));
    fold(_mm_srli_si128(best, 2));
    return static_cast<std::int16_t>(_mm_cvtsi128_si32(best));
}

// The lanes of v before lane `first`, the others 0 (which leaves a peak of either sign as it is).
__m128i lanesBefore(__m128i v, int first) {
    return _mm_and_si128(
        v, _mm_cmpgt_epi16(_mm_set1_epi16(static_cast<short>(first)), _mm_set_epi16(7, 6, 5, 4, 3, 2, 1, 0)));
}
#endif

// The end of a run of one sign from `at`: the first position below `limit` whose sample leaves
// it (with `zeroEnds`, a zero leaves it too; otherwise zeros continue it), or `limit`. `peak` (of
// the run's sign, or 0) takes the run's largest magnitude on the way. Eight samples at a time
// where the instruction set allows.
int runEnd(const std::int16_t* s, int at, int limit, bool positive, bool zeroEnds, int& peak) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    __m128i best = _mm_set1_epi16(static_cast<short>(peak));
    for (; at + 8 <= limit; at += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at));
        const int leaves =
            zeroEnds ? ~_mm_movemask_epi8(positive ? _mm_cmpgt_epi16(v, zero) : _mm_cmpgt_epi16(zero, v)) & 0xFFFF
                     : _mm_movemask_epi8(positive ? _mm_cmpgt_epi16(zero, v) : _mm_cmpgt_epi16(v, zero));
        if (leaves != 0) {
            const int first = std::countr_zero(static_cast<unsigned>(leaves)) / 2;
            best = positive ? _mm_max_epi16(best, lanesBefore(v, first)) : _mm_min_epi16(best, lanesBefore(v, first));
            peak = foldPeak(best, positive);
            return at + first;
        }
        best = positive ? _mm_max_epi16(best, v) : _mm_min_epi16(best, v);
    }
    peak = foldPeak(best, positive);
#endif
    for (; at < limit; ++at) {
        const int v = s[at];
        if (positive ? (v < 0 || (zeroEnds && v == 0)) : (v > 0 || (zeroEnds && v == 0))) break;
        peak = positive ? std::max(peak, v) : std::min(peak, v);
    }
    return at;
}

// fsk2HalfWave for the lead-in and the data, whose half-waves are long.
bool fsk2DataHalfWave(Samples x, int at, int limit, HalfWave& hw) {
    const std::int16_t* s = x.data();
    int peak = s[at];
    const int end = runEnd(s, at + 1, limit, s[at] > 0, true, peak);
    if (end >= limit) return false;
    hw = {at, end, end - at, peak};
    return true;
}

// FSK2: where the half-wave after one ending at `end` begins (zeros belong to none).
int fsk2Next(Samples x, int end, int limit) {
    while (end < limit && x[static_cast<std::size_t>(end)] == 0) ++end;
    return end;
}

// Manchester: the run from `at` (a non-zero sample) until a sample of the other sign; zeros
// continue it.
bool manchesterHalfWave(Samples x, int at, int limit, HalfWave& hw) {
    const bool positive = x[static_cast<std::size_t>(at)] > 0;
    int peak = x[static_cast<std::size_t>(at)];
    int j = at + 1;
    for (; j < limit; ++j) {
        const int v = x[static_cast<std::size_t>(j)];
        if (positive ? v < 0 : v > 0) break;
        if (positive ? v > peak : v < peak) peak = v;
    }
    if (j >= limit) return false;
    hw = {at, j, j - at, peak};
    return true;
}

// Manchester data: from `at`, inside a run of sign `runSign` (zeros continue it), the first position
// below `limit` holding a sample of the other sign, or `limit`. `peak` (of the run's sign or 0) takes
// the run's largest magnitude on the way.
int manchesterRunEnd(Samples x, int at, int limit, int runSign, int& peak) {
    return runEnd(x.data(), at, limit, runSign > 0, false, peak);
}

// Beyond half of the previous peak of the same sign (halved toward zero; 0 before the first),
// remembering this peak as the new previous one when it is.
bool beyondHalf(int peak, int& previousPositive, int& previousNegative) {
    if (peak > 0) {
        if (peak <= previousPositive / 2) return false;
        previousPositive = peak;
        return true;
    }
    if (peak >= previousNegative / 2) return false;
    previousNegative = peak;
    return true;
}

int clampEnd(Samples x, int end) { return std::min(end, static_cast<int>(x.size())); }

// The lead-in search's steps over what cannot begin a lead-in, in noise nearly all of them and
// in no order a branch predictor could learn: a weak sample steps to the next; a strong one
// whose half-wave ends after one or two samples steps to one past that end (where the search
// goes on after a half-wave too short). Each sample gets a code (0 weak; 1, 2: strong with a
// half-wave of one or two samples; 3: strong with three or more), and the walk takes four
// codes at a time from a table, carrying only how far it has stepped past the four.

// By the four codes (the first in the lowest two bits), one byte for each step into them (0,
// 1 or 2, the byte at 8 × step): bits 0-1 the step past them, bit 2 set when the walk reaches a
// code 3, at the offset in bits 3-4. The three bytes of one load leave only a shift between
// one group of four and the next.
constexpr auto kWalk = [] {
    std::array<std::uint32_t, 256> table{};
    for (int codes = 0; codes < 256; ++codes)
        for (int k = 0; k < 3; ++k) {
            int at = k;
            std::uint32_t entry = 0;
            while (at < 4) {
                const int code = codes >> (2 * at) & 3;
                if (code == 3) {
                    entry = static_cast<std::uint32_t>(4 | at << 3);
                    break;
                }
                at += code == 0 ? 1 : code + 1;
            }
            if (!(entry & 4)) entry = static_cast<std::uint32_t>(at - 4);
            table[static_cast<std::size_t>(codes)] |= entry << (8 * k);
        }
    return table;
}();

std::uint8_t startCode(const std::int16_t* s) {
    const int a = s[0], b = s[1], c = s[2];
    const int isStrong = (a > kNLStrongPeak) | (a < -kNLStrongPeak);
    const int second = ((a > 0) & (b > 0)) | ((a < 0) & (b < 0));  // the half-wave goes on (a zero ends it)
    const int third = second & (((a > 0) & (c > 0)) | ((a < 0) & (c < 0)));
    return static_cast<std::uint8_t>(isStrong * (1 + second + third));
}

// From position i, where the search stands: the first position the search would follow
// half-waves from that begin with three samples or more, or the position it reaches once
// fewer than six samples remain.
int skipShortStarts(Samples x, int i, int end) {
    const std::int16_t* s = x.data();
    unsigned step = 0;
    auto walk = [&](const std::uint8_t* code) {
        const unsigned codes = code[0] | code[1] << 2 | code[2] << 4 | code[3] << 6;
        const unsigned entry = kWalk[codes] >> (8 * step) & 0xFFu;
        step = entry & 3u;
        return entry & 4 ? entry >> 3 : -1;
    };
    // Sixteen codes at a time (computed side by side), then four.
    for (; i + 18 <= end; i += 16) {
        std::uint8_t code[16];
        for (int k = 0; k < 16; ++k) code[k] = startCode(s + i + k);
        for (int q = 0; q < 16; q += 4)
            if (const int at = walk(code + q); at >= 0) return i + q + at;
    }
    for (; i + 6 <= end; i += 4) {
        std::uint8_t code[4];
        for (int k = 0; k < 4; ++k) code[k] = startCode(s + i + k);
        if (const int at = walk(code); at >= 0) return i + at;
    }
    return i + static_cast<int>(step);
}

// Where a lead-in may begin. The search needs nine half-waves in a row of three samples or more:
// the one it starts in, then eight whole runs of one sign, each of three samples or more, with
// only zeros between them. So eight runs must begin one after another with no run of one or two
// samples among them, and the lead-in begins before the first of them: before the end of the
// chunk of 64 positions in which that streak of eight is completed. In noise such a streak is
// rare (about one 4,000-sample buffer in thirty): a search past the end of the last chunk that
// completes one finds nothing. Where a run's length is not known (the last two positions) it
// counts as long, and the first position as the start of a long run: both can only make a
// lead-in look possible. Chunks are looked at as the search goes, words of 64 positions without
// branches.
class LeadInBound {
  public:
    LeadInBound(Samples x, int first, int end) : s_(x.data()), first_(first), end_(end), next_(first) {}

    // Whether a lead-in may begin at `i` or later.
    bool allows(int i) {
        if (i >= end_) return false;
        while (i >= bound_) {
            if (next_ >= end_) return false;
            scan(next_);
            next_ += 64;
        }
        return true;
    }

  private:
    static constexpr int kRuns = 8;

    void scan(int i) {
        const std::int16_t* s = s_;
        const int count = std::min(64, end_ - i);
        const int from = i == first_ ? 1 : 0;
        const int known = std::min(count, end_ - 2 - i);  // a run's first three samples lie below end
        std::uint8_t flags[64] = {};                      // bit 0: a run begins; bit 1: a short one
        if (from == 1) flags[0] = 1;
        for (int k = from; k < count; ++k) {
            const int a = s[i + k - 1], b = s[i + k];
            const int positive = b > 0, negative = b < 0;
            const int continues = (positive & (a > 0)) | (negative & (a < 0));
            flags[k] = static_cast<std::uint8_t>((positive | negative) & (continues ^ 1));
        }
        for (int k = from; k < known; ++k) {
            const int b = s[i + k], c = s[i + k + 1], d = s[i + k + 2];
            const int longRun = ((b > 0) & (c > 0) & (d > 0)) | ((b < 0) & (c < 0) & (d < 0));
            flags[k] = static_cast<std::uint8_t>(flags[k] | (flags[k] & (longRun ^ 1)) << 1);
        }
        std::uint64_t starts = 0, shortStarts = 0;
        for (int w = 0; w < 8; ++w) {
            std::uint64_t bytes;
            std::memcpy(&bytes, flags + 8 * w, sizeof bytes);
            starts |= (((bytes & 0x0101010101010101ULL) * 0x0102040810204080ULL) >> 56) << (8 * w);
            shortStarts |= ((((bytes >> 1) & 0x0101010101010101ULL) * 0x0102040810204080ULL) >> 56) << (8 * w);
        }
        if (shortStarts == 0) {
            if ((streak_ += std::popcount(starts)) >= kRuns) bound_ = i + count;
            return;
        }
        const int firstShort = std::countr_zero(shortStarts);
        bool completed = streak_ + std::popcount(starts & ((std::uint64_t{1} << firstShort) - 1)) >= kRuns;
        // Eight long runs take 24 positions or more: only a gap that long between two short runs
        // of this chunk needs its runs counted.
        std::uint64_t clear = ~shortStarts;
        clear &= clear >> 1;
        clear &= clear >> 2;
        clear &= clear >> 4;
        clear &= clear >> 8;
        clear &= clear >> 8;
        for (std::uint64_t rest = shortStarts; clear && rest && !completed;) {
            const int at = std::countr_zero(rest);
            rest &= rest - 1;
            const std::uint64_t above = ~std::uint64_t{0} << at << 1;
            const std::uint64_t below = rest ? (std::uint64_t{1} << std::countr_zero(rest)) - 1 : ~std::uint64_t{0};
            completed = rest && std::popcount(starts & above & below) >= kRuns;
        }
        const int lastShort = 63 - std::countl_zero(shortStarts);
        if ((streak_ = std::popcount(starts & (~std::uint64_t{0} << lastShort << 1))) >= kRuns) completed = true;
        if (completed) bound_ = i + count;
    }

    const std::int16_t* s_;
    int first_;
    int end_;
    int next_;        // the next chunk to look at
    int bound_ = -1;  // the end of the last chunk seen that completes a streak
    int streak_ = 0;  // runs begun since the last short one
};

}  // namespace

NLAudioDecoder& NLAudioDecoder::shared() {
    static NLAudioDecoder decoder;
    return decoder;
}

void NLAudioDecoder::resetStartContext() {
    startIndex_.store(-1);
    startClass_.store(-1);
}

int NLAudioDecoder::detectStartBlock(Samples x, int first, int end) {
    resetStartContext();
    end = clampEnd(x, end);
    int i = std::max(first, 0);
    LeadInBound leadIn(x, i, end);
    while (leadIn.allows(i)) {
        i = skipShortStarts(x, i, end);
        if (!leadIn.allows(i)) break;
        if (std::abs(static_cast<int>(x[static_cast<std::size_t>(i)])) <= kNLStrongPeak) {
            ++i;
            continue;
        }
        // Follow half-waves from this strong sample until nine in a row share a class.
        int previousPositive = 0, previousNegative = 0;
        int run = 0, previousClass = -1, previousLength = 0;
        int p = i;
        int stop = end;
        while (true) {
            HalfWave hw;
            if (!fsk2HalfWave(x, p, end, hw)) break;
            if (hw.length < 3 || hw.length > 28 || !strong(hw.peak) ||
                !beyondHalf(hw.peak, previousPositive, previousNegative)) {
                stop = hw.end;
                break;
            }
            const int c = classOf(hw.length);
            run = (c == previousClass && std::abs(hw.length - previousLength) < 3) ? run + 1 : 1;
            previousClass = c;
            previousLength = hw.length;
            if (run > 8) {
                startIndex_.store(i);
                startClass_.store(c);
                return i;
            }
            p = fsk2Next(x, hw.end, end);
            if (p >= end) break;
        }
        i = stop + 1;
    }
    return -1;
}

int NLAudioDecoder::detectEndBlock(Samples x, int first, int end) {
    if (end < 1) return -1;
    if (end <= first) return end;
    const int last = clampEnd(x, end) - 1;
    const int low = std::max({first, end - kNLEndWindow, 0});
    // Walked back sample by sample with no branch on the samples but the rare return: in noise
    // a run ends every other sample, in no order a predictor could learn. A zero ends a run and
    // starts none, and leaves the count of good half-waves as it is.
    int good = 0;
    int runSign = 0, runLength = 0, runPeak = 0;  // runPeak: the run's largest magnitude
    for (int j = last; j >= low; --j) {
        const int v = x[static_cast<std::size_t>(j)];
        const int s = sign(v);
        const int magnitude = v < 0 ? -v : v;
        const bool same = (s != 0) & (s == runSign);
        const bool ended = !same & (runSign != 0);
        const bool isGood = (runLength >= 3) & (runLength <= 28) & (runPeak > kNLStrongPeak);
        good = ended ? (isGood ? good + 1 : 0) : good;
        if (good > 3) return -1;
        runLength = same ? runLength + 1 : s != 0;
        runPeak = same ? std::max(runPeak, magnitude) : magnitude;
        runSign = s;
    }
    return end;
}

int NLAudioDecoder::fsk2DetectStartData(Samples x, int first, int end, int clazz, NLDecodeContext& ctx) {
    end = clampEnd(x, end);
    int c = clazz;
    if (c < 0) {
        if (detectStartBlock(x, first, end) < 0) return -1;
        c = startClass_.load();
    }
    if (c < 0 || c > 3) return -1;
    const int min = kClockRange[c][0], max = kClockRange[c][1];
    int i = std::max(first, 0);
    while (i < end) {
        if (std::abs(static_cast<int>(x[static_cast<std::size_t>(i)])) <= kNLStrongPeak) {
            ++i;
            continue;
        }
        int previousPositive = 0, previousNegative = 0;
        int count = 0, sum = 0;
        int p = i;
        int stop = i;
        while (true) {
            HalfWave hw;
            // Out of samples: every later start would follow the same half-waves.
            if (!fsk2DataHalfWave(x, p, end, hw)) return -1;
            stop = hw.end;
            if (hw.length >= min && hw.length <= max && strong(hw.peak) &&
                beyondHalf(hw.peak, previousPositive, previousNegative)) {
                ++count;
                sum += hw.length;
                if (count > kNLMaxLeadInHalfWaves) break;
                p = fsk2Next(x, hw.end, end);
                if (p >= end) return -1;
                continue;
            }
            if (hw.length < min && count >= 8 && strong(hw.peak)) {
                ctx = {};
                ctx.dataStart = hw.start;
                ctx.sum = sum;
                ctx.count = count;
                ctx.period = static_cast<int>(std::lround(2.0 * sum / count));
                return hw.start;
            }
            break;
        }
        // As in the lead-in search, a stopped scan goes on one sample after the half-wave that
        // stopped it: the samples before it only lead to the same half-waves again, and a tone
        // that never ends is crossed once rather than once per sample.
        i = stop + 1;
    }
    return -1;
}

int NLAudioDecoder::manchesterDetectStartData(Samples x, int first, int end, NLDecodeContext& ctx) {
    end = clampEnd(x, end);
    int i = std::max(first, 0);
    while (i < end) {
        if (std::abs(static_cast<int>(x[static_cast<std::size_t>(i)])) <= kNLStrongPeak) {
            ++i;
            continue;
        }
        int count = 0, sum = 0;
        int p = i;
        while (true) {
            HalfWave hw;
            if (!manchesterHalfWave(x, p, end, hw)) return -1;
            const bool isStrong = strong(hw.peak);
            if (hw.length >= 3 && hw.length <= 7 && isStrong) {
                ++count;
                sum += hw.length;
                if (count > kNLMaxLeadInHalfWaves) return -1;
                p = hw.end;
                continue;
            }
            if (hw.length > 7 && isStrong && count > 7) {
                // The data starts in the middle of the first long half-wave.
                ctx = {};
                ctx.dataStart = hw.end - hw.length / 2;
                ctx.sum = sum;
                ctx.count = count;
                const double width = static_cast<double>(sum) / count;
                ctx.minWidth = static_cast<int>(0.7 * width);
                ctx.halfBitLimit = static_cast<int>(1.5 * width);
                ctx.longLimit = static_cast<int>(2.6 * width);
                ctx.period = 2 * sum / count;
                ctx.halfBit = sum / count;
                ctx.startSign = hw.peak > 0 ? 1 : -1;
                return ctx.dataStart;
            }
            break;
        }
        ++i;
    }
    return -1;
}

int NLAudioDecoder::fsk2Decode(Samples x, int count, NLDecodeResult& result) {
    result.clear();
    count = clampEnd(x, count);
    std::array<std::uint8_t, kNLMaxBits> bits{};
    int index = 0;
    while (index < count) {
        NLDecodeContext ctx;
        const int dataStart = fsk2DetectStartData(x, index, count, -1, ctx);
        if (dataStart < 0) return -1;
        if (dataStart <= index) return result.frames;
        const int clazz = startClass_.load();
        const int p = ctx.period;
        // Cycle lengths (samples) that give 0 and 1.
        const int zeroLow = clazz == 3 ? p - 7 : p - 3, zeroHigh = clazz == 3 ? p + 7 : p + 3;
        const int oneLow = clazz == 3 ? p - 20 : p - 8, oneHigh = clazz == 3 ? p - 8 : p - 4;
        int n = 0;
        int at = dataStart;
        while (n < kNLMaxBits) {
            HalfWave a, b;
            if (at >= count || !fsk2DataHalfWave(x, at, count, a) || !strong(a.peak)) break;
            const int second = fsk2Next(x, a.end, count);
            if (second >= count || !fsk2DataHalfWave(x, second, count, b) || !strong(b.peak)) break;
            // Every second sign change ends a cycle; the sample of the mid-cycle change is not
            // counted.
            const int cycle = a.length + b.length - 1;
            if (cycle >= zeroLow && cycle <= zeroHigh)
                bits[static_cast<std::size_t>(n++)] = 0;
            else if (cycle >= oneLow && cycle <= oneHigh)
                bits[static_cast<std::size_t>(n++)] = 1;
            else
                break;
            at = fsk2Next(x, b.end, count);
        }
        if (n >= 25 && nl_audio_decoder_bits2bytes(std::span(bits).first(static_cast<std::size_t>(n)), n, result) > 0)
            return result.frames;
        index = std::max(at, dataStart + 1);
    }
    return result.frames;
}

int NLAudioDecoder::manchesterDecode(Samples x, int count, NLDecodeResult& result) {
    result.clear();
    count = clampEnd(x, count);
    std::array<std::uint8_t, kNLMaxBits> bits{};
    int index = 0;
    while (true) {
        NLDecodeContext ctx;
        const int dataStart = manchesterDetectStartData(x, index, count, ctx);
        if (dataStart < 1) break;
        int n = 0;
        int state = 1;
        int runSign = ctx.startSign;
        int previous = dataStart;
        int peak = x[static_cast<std::size_t>(dataStart)];
        int stop = count;
        for (int j = dataStart + 1; (j = manchesterRunEnd(x, j, count, runSign, peak)) < count; ++j) {
            const int v = x[static_cast<std::size_t>(j)];
            const int s = sign(v);
            // A sign change: the interval since the last one, and the direction it went.
            const int interval = j - previous;
            if (interval < ctx.minWidth || interval > ctx.longLimit || std::abs(peak) < kNLStrongPeak) {
                stop = j;
                break;
            }
            const std::uint8_t bit = runSign > 0 ? 1 : 0;  // positive to negative is 1
            if (state == 1) {
                if (interval > ctx.halfBitLimit + 1) {
                    stop = j;
                    break;
                }
                bits[static_cast<std::size_t>(n++)] = bit;
                state = 2;
            } else if (std::abs(interval - ctx.period) <= std::abs(interval - ctx.halfBit)) {
                bits[static_cast<std::size_t>(n++)] = bit;
            } else {
                state = 1;  // a change at a bit boundary: no bit
            }
            if (n >= kNLMaxBits) {
                if (state == 2) platform::log::debug("mx.audio") << "Buffer Overflow";
                stop = j;
                break;
            }
            previous = j;
            runSign = s;
            peak = v;
        }
        if (n >= 25) (void)nl_audio_decoder_bits2bytes(std::span(bits).first(static_cast<std::size_t>(n)), n, result);
        if (result.frames >= kNLMaxFrames) break;
        index = stop + 100;
        if (index < 1 || index >= count - kNLEndWindow) break;
    }
    return result.frames;
}

int NLAudioDecoder::decode(Samples x, int count, NLDecodeResult& result) {
    switch (startClass_.load()) {
        case 0:
        case 2:
            return manchesterDecode(x, count, result);
        case 1:
        case 3:
            return fsk2Decode(x, count, result);
        default:
            return -1;
    }
}

int nl_audio_decoder_bits2bytes(std::span<const std::uint8_t> bits, int count, NLDecodeResult& result) {
    count = std::min(count, static_cast<int>(bits.size()));
    if (count - 5 <= 8) return -1;
    const int size = (count - 5) / 9;
    Bytes frame;
    frame.reserve(static_cast<std::size_t>(size));
    bool inverted = false;
    int mismatches = 0;
    for (int b = 0; b < size; ++b) {
        const auto base = static_cast<std::size_t>(9 * b);
        unsigned value = 0;
        for (std::size_t k = 0; k < 8; ++k) value = value << 1 | (bits[base + k] & 1u);
        const unsigned parityBit = bits[base + 8] & 1u;
        const unsigned parity = static_cast<unsigned>(std::popcount(value)) & 1u;
        if (b == 0 && parityBit != parity) inverted = true;
        if (parityBit != (inverted ? parity ^ 1u : parity)) ++mismatches;
        frame.push_back(static_cast<std::uint8_t>(inverted ? ~value : value));
    }
    if (count - 5 < 54 || mismatches > 0) return -1;
    if (nl_util_get_block_CRC8(frame, size) != frame[static_cast<std::size_t>(size - 2)]) return -1;
    if (result.frames >= kNLMaxFrames || result.used() + size > kNLResultBytes) return -1;
    const int at = result.used();
    std::copy(frame.begin(), frame.end(), result.data.begin() + at);
    result.offset[static_cast<std::size_t>(result.frames)] = at;
    result.length[static_cast<std::size_t>(result.frames)] = size;
    ++result.frames;
    return size;
}

int nl_audio_decoder_detect_start_block(Samples samples, int first, int end) {
    return NLAudioDecoder::shared().detectStartBlock(samples, first, end);
}

int nl_audio_decoder_detect_end_block(Samples samples, int first, int end) {
    return NLAudioDecoder::shared().detectEndBlock(samples, first, end);
}

int nl_audio_decoder(Samples samples, int count, NLDecodeResult& result) {
    return NLAudioDecoder::shared().decode(samples, count, result);
}

}  // namespace mx
