#include "sdk/itavo/FourKDemodulator.h"

#include "sdk/itavo/FrameBits.h"
#include "sdk/itavo/ZeroCrossing.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace itavo {

int FourKDemodulator::inputsample(const std::int16_t* samples, int n) { return staged_.stage(samples, n, 1) ? 1 : 0; }

void FourKDemodulator::getsamples() {
    if (!staged_.ready) return;
    const int l = slideIn(sv_, kHistory, lastdeclength_, staged_);
    if (startPoint_ >= l) startPoint_ -= l;
    if (ZeroPositon_ >= l) ZeroPositon_ -= l;

    const int end = kHistory + staged_.count;
    for (int n = kHistory; n < end;) {
        if (STATUS_ == SINGLE) {
            n = scanBurst(n, end);
            continue;
        }
        if (STATUS_ == IDLE && (n = skipQuiet(n, end)) == end) break;
        detect(n);
        if (flag_ == SINGLESTART) DecodeFlag_ = DECODING;  // the burst's first sample
        ++n;
    }
}

// IDLE leaves a sample whose 3-sample mean magnitude is under the threshold as it found it: the
// first position from `n` that is not such a sample, or `end`.
int FourKDemodulator::skipQuiet(int n, int end) const {
    const int quiet3 = 3 * static_cast<int>(std::ceil(ThredShould_));
    auto loud = [&](int at) {
        return std::abs(static_cast<int>(sv_[at - 2])) + std::abs(static_cast<int>(sv_[at - 1])) +
                   std::abs(static_cast<int>(sv_[at])) >=
               quiet3;
    };
    if (n >= end || loud(n)) return n;
    return zc::firstLoud(sv_, n, end, quiet3);
}

// The SINGLE state from position `n`, event by event: between two crossings nothing happens
// unless the signal goes quiet or no crossing comes for 60 samples, so only those positions
// are visited, in the order and with the results of the per-sample detector. Returns the
// position after the burst's end, or `end`.
int FourKDemodulator::scanBurst(int n, int end) {
    // floor(s / k) < t exactly when s < k * ceil(t), for the integer means of the detector.
    const int level = static_cast<int>(std::ceil(ThredShould_));
    const int quiet3 = 3 * level;
    const int first = n;
    int zero = static_cast<int>(ZeroPositon_);
    auto finish = [&](int at) {
        if (at > first) DecodeFlag_ = DECODING;  // the samples before the end still decoded
        ZeroPositon_ = zero;
        STATUS_ = IDLE;
        delaycount_ = pzc_ = 0;
        flag_ = SINGLEEND;
        ThredShould_ = kThresholdFloor;
        endOfBurst();
        return at + 1;
    };
    // The intervals are kept in registers over a chunk; a chunk's worth of them is decoded at once.
    int pos = DecodebitPos_;
    auto store = [&] {
        if (DecodebitPos_ < 3 && pos >= 3) count_[1] = Decodebit_[0] + Decodebit_[1];  // two leading intervals are ones
        DecodebitPos_ = pos;
    };
    while (n < end) {
        const int count = std::min(64, end - n);
        const zc::Positions at64 = zc::positions(sv_ + n, quiet3);
        const std::uint64_t valid = count < 64 ? (std::uint64_t{1} << count) - 1 : ~std::uint64_t{0};
        std::uint64_t mask = (at64.crossing | at64.quiet) & valid;
        const int chunkEnd = n + count;
        // Inside a burst most chunks hold crossings only, five or more: then no two crossings (nor
        // the last one and the chunk's end) are more than 60 apart, and when the first comes
        // within 60 of the last crossing before it, no time-out falls in the chunk. Its
        // intervals are taken without the checks.
        if ((at64.quiet & valid) == 0 && std::popcount(mask) >= 5 && n + std::countr_zero(mask) - zero <= 60 &&
            pos <= kMaxIntervals - 1 - 64) {
            do {
                const int k = std::countr_zero(mask);
                mask &= mask - 1;
                const int z = n + k + static_cast<int>(at64.moved >> k & 1);
                const int d = z - zero;
                const int interval = static_cast<std::int8_t>(d < 0 ? d + 1 : d);
                zero = z;
                Decodebit_[pos] = static_cast<std::int8_t>(interval);
                pos += interval != 0;
            } while (mask);
            store();
            decodePending(true);
            n = chunkEnd;
            continue;
        }
        int next = n;  // the first position not yet visited
        for (;;) {
            const int at = mask ? n + std::countr_zero(mask) : chunkEnd;
            // The first position more than 60 past the last crossing (which may lie ahead: a
            // window left unshifted after a discarded burst keeps its old positions).
            const int timeout = std::max(zero + 61, next);
            if (timeout <= at && timeout < chunkEnd) {
                store();
                return finish(timeout);
            }
            if (at == chunkEnd) break;
            mask &= mask - 1;
            next = at + 1;
            const int k = at - n;
            if (at64.quiet >> k & 1) {
                if (zc::meanMagnitude(sv_, at, 21) < level) {
                    store();
                    return finish(at);
                }
                continue;
            }
            // zc::crossingAt for a sign change, without its division: the crossing moves to the
            // next position only when it lands exactly on a zero sample after a non-zero one.
            const int z = at + static_cast<int>(at64.moved >> k & 1);
            // The distance rounded as (int)(d + 0.5) does, toward zero for a negative one.
            const int d = z - zero;
            const int interval = static_cast<std::int8_t>(d < 0 ? d + 1 : d);
            zero = z;
            // A zero interval is not kept; one slot stays free for the end marker, and a longer
            // burst is cut (it fails its check). The slot is written either way: it is free.
            Decodebit_[pos] = static_cast<std::int8_t>(interval);
            pos += (interval != 0) & (pos < kMaxIntervals - 1);
        }
        store();
        // Each interval from the third on is decoded once the one after it has come (its
        // lookahead), a chunk at a time.
        decodePending(true);
        n = chunkEnd;
    }
    DecodeFlag_ = DECODING;
    ZeroPositon_ = zero;
    return end;
}

// The burst detector before a burst: IDLE, START and DELAY1, one sample at a time.
void FourKDemodulator::detect(int n) {
    const std::int16_t* x = sv_;
    const double t = ThredShould_;
    switch (STATUS_) {
        case IDLE: {
            if (zc::meanMagnitude(x, n, 3) < t || zc::meanMagnitude(x, n, 21) < t) return;
            if (delaycount_ >= 100) {
                STATUS_ = START;
                startPoint_ = n;
                return;
            }
            // 100 loud samples whose zero crossings are at most 30 samples apart.
            if (!zc::signChange(x, n)) {
                if (++pzc_ >= 30) delaycount_ = 0;
            } else {
                pzc_ = 0;
            }
            ++delaycount_;
            return;
        }
        case START:
            if (n >= startPoint_ + 10) {
                if (zc::meanMagnitude(x, n, 10) < t) {
                    STATUS_ = IDLE;
                    delaycount_ = pzc_ = 0;
                } else {
                    STATUS_ = DELAY1;
                    startPoint_ = n;
                }
            }
            return;
        case DELAY1:
            if (n == startPoint_ + 10) {
                // The threshold: 2 % of the peak-to-peak swing a few samples into the burst.
                int mx = 0;
                int mn = 0;
                for (int i = startPoint_ + 2; i <= startPoint_ + 8; ++i) {
                    mx = std::max(mx, static_cast<int>(x[i]));
                    mn = std::min(mn, static_cast<int>(x[i]));
                }
                ThredShould_ = std::abs(mx - mn) * 0.02;
                if (ThredShould_ < kThresholdFloor) ThredShould_ = kThresholdFloor;
            } else if (n > startPoint_ + 10) {
                if (zc::meanMagnitude(x, n, 10) < t) {
                    STATUS_ = IDLE;
                    delaycount_ = pzc_ = 0;
                } else {
                    STATUS_ = SINGLE;
                    flag_ = SINGLESTART;
                    startPoint_ = n;
                    ZeroPositon_ = n;
                }
            }
            return;
        default:  // SINGLE: scanBurst
            return;
    }
}

void FourKDemodulator::decodePending(bool wholeChunks) {
    // The runs and the bit count stay in registers over the batch. A short (zeros) or long (ones)
    // interval ends the run of the other kind when the one before it was of that kind, then
    // joins its own. Within a stretch of one kind nothing ends, so the batch is taken 64
    // intervals at a time and only the places where the kind changes, or an ambiguous interval
    // or the end marker stands, are visited; a stretch between them adds its sum to its run.
    // Ambiguous intervals, the end marker and long runs take decodebyte.
    int runs[2] = {count_[0], count_[1]};
    int at = outbitpos_;
    int i = decoded_;
    int last = DecodebitPos_ - 2;
    if (wholeChunks) last = i + (last - i + 1) / kChunk * kChunk - 1;
    const std::int8_t* d = Decodebit_;
    while (i <= last) {
        const int count = std::min(kChunk, last - i + 1);
        std::uint8_t ones[kChunk];
        std::uint8_t special[kChunk];
        for (int k = 0; k < kChunk; ++k) {
            const int v = d[i + k];
            ones[k] = static_cast<std::uint8_t>(v > kCriticalPoint);
            special[k] = static_cast<std::uint8_t>((v == kCriticalPoint) | (v >= kEndCriticalPoint));
        }
        int sums[kChunk + 1];  // sums[k]: the intervals i .. i + k − 1
        sums[0] = 0;
        for (int k = 0; k < kChunk; ++k) sums[k + 1] = sums[k] + d[i + k];
        const std::uint64_t oneMask = zc::gather(ones);
        const std::uint64_t specialMask = zc::gather(special);
        // The first interval of the chunk, each change of kind, each special interval and the one
        // after it.
        std::uint64_t visits = (oneMask ^ (oneMask << 1)) | specialMask | (specialMask << 1) | 1;
        if (count < kChunk) visits &= (std::uint64_t{1} << count) - 1;
        while (visits) {
            const int k = std::countr_zero(visits);
            visits &= visits - 1;
            const int next = visits ? std::countr_zero(visits) : count;
            const int v = d[i + k];
            const int p = d[i + k - 1];
            const int one = v > kCriticalPoint;
            const int other = one ^ 1;
            const int ends = one ? p < kCriticalPoint : p > kCriticalPoint;
            const int run = one ? runs[0] : runs[1];
            // The run's bits: (s + 4) / 8 for s samples, as convert rounds; none for a run below 1.
            const int bits = (ends & (run > 0)) ? (run + 4) >> 3 : 0;
            if (v == kCriticalPoint || v >= kEndCriticalPoint || bits > kRunStore) {
                count_[0] = runs[0];
                count_[1] = runs[1];
                outbitpos_ = at;
                decodebyte(i + k);
                runs[0] = count_[0];
                runs[1] = count_[1];
                at = outbitpos_;
                // A special interval is followed by a visit; a long run's stretch goes on below.
                if (v == kCriticalPoint || v >= kEndCriticalPoint) continue;
            } else {
                // Sixteen bytes are stored whatever the count (the buffer has room past its end);
                // only `bits` of them count, and none past the buffer's end.
                std::memset(outbit_ + at, other, kRunStore);
                at = std::min(at + bits, kMaxBits);
                if (one & ends) runs[0] = 0;
                if (other & ends) runs[1] = 0;
                runs[one] += v;
            }
            // The intervals up to the next visit are of the same kind and end nothing.
            runs[one] += sums[next] - sums[k + 1];
        }
        i += count;
    }
    decoded_ = i;
    count_[0] = runs[0];
    count_[1] = runs[1];
    outbitpos_ = at;
}

void FourKDemodulator::convert(int& run, int value) {
    // s samples are s × 4,000 / 32,000 bits, rounded half up.
    countlen_ = static_cast<int>(run * 4000.0 / 32000.0 + 0.5);
    for (int i = 0; i < countlen_ && outbitpos_ < kMaxBits; ++i)
        outbit_[outbitpos_++] = static_cast<std::uint8_t>(value);
    run = 0;
}

void FourKDemodulator::decodebyte(int i) {
    int& count0 = count_[0];
    int& count1 = count_[1];
    const int v = Decodebit_[i];
    const int p = Decodebit_[i - 1];
    const int q = Decodebit_[i + 1];
    if (v >= kEndCriticalPoint) {
        if (p < kCriticalPoint)
            convert(count0, 0);
        else
            convert(count1, 1);
    }
    if (v == kCriticalPoint) {
        if (p < kCriticalPoint && q < kCriticalPoint) {
            count0 += kCriticalPoint;
        } else if (p >= kCriticalPoint && q >= kCriticalPoint) {
            count1 += kCriticalPoint;
        } else if (p >= kCriticalPoint) {  // the ones end: 2 samples to them, 1 to the zeros
            count1 += kHighFPoint;
            count0 = 1;
            convert(count1, 1);
        } else {  // the zeros end
            count0 += 1;
            count1 = kHighFPoint;
            convert(count0, 0);
        }
    } else if (v > kCriticalPoint) {
        if (p < kCriticalPoint) convert(count0, 0);
        count1 += v;
    } else {
        if (p > kCriticalPoint) convert(count1, 1);
        count0 += v;
    }
}

void FourKDemodulator::discardBurst() {
    bufferlength_ = 0;
    lastdeclength_ = 0;  // the next block keeps the present history unshifted
    startPoint_ = 0;
    DecodebitPos_ = 0;
    decoded_ = 2;
    flag_ = SINGLENONE;
    DecodeFlag_ = WAIT;
    ThredShould_ = kThresholdFloor;
}

void FourKDemodulator::endOfBurst() {
    if (DecodebitPos_ <= 3) {
        discardBurst();
        return;
    }
    decodePending();
    if (Decodebit_[DecodebitPos_ - 1] <= kEndCriticalPoint) {
        Decodebit_[DecodebitPos_++] = kEndCriticalPoint + 1;  // end marker, lookahead of the last interval
        decodebyte(DecodebitPos_ - 2);
    }
    convert(count_[1], 1);  // a frame ends with ones; a pending run of zeros is dropped
    getrecdata();
    outbitpos_ = 0;
    count_[0] = count_[1] = countlen_ = 0;
    DecodebitPos_ = 0;
    decoded_ = 2;
    flag_ = SINGLENONE;

    if (bufferlength_ >= 10 && Decodebuffer_[0] == frameStart_) {
        ByteView bytes(Decodebuffer_, static_cast<std::size_t>(bufferlength_));
        auto frame = findFrame(bytes, frameStart_, FrameSearch::atStartOnly);
        if (frame && frame->length <= static_cast<std::size_t>(kResultSize)) {
            DecodeFlag_ = DECODEOK;
            queue(2, Decodebuffer_, std::min(bufferlength_, kResultSize));
        } else {
            DecodeFlag_ = DECODEERR;
            queue(3, nullptr, 0);
        }
        DecodeFlag_ = WAIT;
        bufferlength_ = 0;
    }
}

void FourKDemodulator::getrecdata() {
    bufferlength_ = bitsToBytes(outbit_, outbitpos_, Decodebuffer_, kMaxBytes, true);
}

void FourKDemodulator::queue(std::uint8_t flag, const std::uint8_t* bytes, int count) {
    const int entry = 3 + count;
    // Drop the oldest entries, whole, until the new one fits.
    while (DecodeList_len_ > 0 && DecodeList_len_ + entry > kQueueSize) {
        int first = (DecodeList_[0] << 8 | DecodeList_[1]) + 2;
        std::memmove(DecodeList_, DecodeList_ + first, static_cast<std::size_t>(DecodeList_len_ - first));
        DecodeList_len_ -= first;
    }
    const int l = count + 1;
    std::uint8_t* at = DecodeList_ + DecodeList_len_;
    at[0] = static_cast<std::uint8_t>(l >> 8);
    at[1] = static_cast<std::uint8_t>(l & 0xFF);
    at[2] = flag;
    if (count > 0) std::memcpy(at + 3, bytes, static_cast<std::size_t>(count));
    DecodeList_len_ += entry;
}

int FourKDemodulator::GetFskData() {
    if (DecodeList_len_ == 0) {
        DecodeFlag_ = WAIT;
        ThredShould_ = kThresholdFloor;
        return -1;
    }
    const int l = DecodeList_[0] << 8 | DecodeList_[1];
    f2f_res_state_ = DecodeList_[2];
    f2f_res_len_ = std::min(l > 0 ? l - 1 : 0, kResultSize);
    std::memcpy(f2f_res_, DecodeList_ + 3, static_cast<std::size_t>(f2f_res_len_));
    const int taken = l + 2;
    std::memmove(DecodeList_, DecodeList_ + taken, static_cast<std::size_t>(DecodeList_len_ - taken));
    DecodeList_len_ -= taken;
    return f2f_res_state_;
}

}  // namespace itavo
