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

namespace {

// 64 flags of 0 or 1 as the bits of one word, the first flag as its lowest bit.
std::uint64_t gather(const std::uint8_t* flags) {
    std::uint64_t mask = 0;
    for (int w = 0; w < 8; ++w) {
        std::uint64_t bytes;
        std::memcpy(&bytes, flags + 8 * w, sizeof bytes);
        // Eight 0/1 bytes gather into the top byte, the first byte as its lowest bit.
        mask |= ((bytes * 0x0102040810204080ULL) >> 56) << (8 * w);
    }
    return mask;
}

}  // namespace

// Bit k of `quiet`: window position `from` + k has a 3-sample magnitude sum below `quiet3`; of the
// result: it is that or a crossing. Written without branches over a whole word of positions (the
// window has room past its end).
std::uint64_t FourKDemodulator::eventMask(int from, int quiet3, std::uint64_t& quiet) const {
    const std::int16_t* x = sv_ + from;
    std::uint8_t crossings[64];
    std::uint8_t quietFlags[64];
    for (int k = 0; k < 64; ++k) {
        const int a = x[k - 1];
        const int b = x[k];
        const int sum = std::abs(static_cast<int>(x[k - 2])) + std::abs(a) + std::abs(b);
        crossings[k] = static_cast<std::uint8_t>(std::abs(b - a) >= std::abs(b + a));
        quietFlags[k] = static_cast<std::uint8_t>(sum < quiet3);
    }
    quiet = gather(quietFlags);
    return gather(crossings) | quiet;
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
    while (n < end) {
        const std::int16_t* x = sv_ + n;
        std::uint8_t flags[64];
        for (int k = 0; k < 64; ++k)
            flags[k] =
                static_cast<std::uint8_t>(std::abs(static_cast<int>(x[k - 2])) + std::abs(static_cast<int>(x[k - 1])) +
                                              std::abs(static_cast<int>(x[k])) >=
                                          quiet3);
        const std::uint64_t mask = gather(flags);
        if (mask) return std::min(end, n + std::countr_zero(mask));
        n += 64;
    }
    return end;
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
    while (n < end) {
        const int count = std::min(64, end - n);
        std::uint64_t quiet;
        std::uint64_t mask = eventMask(n, quiet3, quiet);
        if (count < 64) mask &= (std::uint64_t{1} << count) - 1;
        const int chunkEnd = n + count;
        int next = n;  // the first position not yet visited
        for (;;) {
            const int at = mask ? n + std::countr_zero(mask) : chunkEnd;
            // The first position more than 60 past the last crossing (which may lie ahead: a
            // window left unshifted after a discarded burst keeps its old positions).
            const int timeout = std::max(zero + 61, next);
            if (timeout <= at && timeout < chunkEnd) return finish(timeout);
            if (at == chunkEnd) break;
            mask &= mask - 1;
            next = at + 1;
            const std::int16_t* x = sv_;
            if (quiet >> (at - n) & 1) {
                if (zc::meanMagnitude(x, at, 21) < level) return finish(at);
                continue;
            }
            // zc::crossingAt for a sign change, without its division: the crossing moves to the
            // next position only when it lands exactly on a zero sample after a non-zero one.
            const int z = at + (x[at] == 0 && x[at - 1] != 0);
            // The distance rounded as (int)(d + 0.5) does, toward zero for a negative one.
            const int d = z - zero;
            const int interval = static_cast<std::int8_t>(d < 0 ? d + 1 : d);
            zero = z;
            if (interval != 0) collect(interval);
        }
        decodePending();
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

void FourKDemodulator::collect(int interval) {
    // One slot stays free for the end marker; a longer burst is cut and fails its check.
    if (DecodebitPos_ >= kMaxIntervals - 1) return;
    Decodebit_[DecodebitPos_++] = static_cast<std::int8_t>(interval);
    if (DecodebitPos_ == 3) count_[1] = Decodebit_[0] + Decodebit_[1];  // two leading intervals are ones
    // Each interval from the third on is decoded once the one after it has come (its lookahead),
    // in batches: decodePending.
}

void FourKDemodulator::decodePending() {
    // The runs and the bit count stay in registers over the batch. A short (zeros) or long (ones)
    // interval ends the run of the other kind when the one before it was of that kind, then
    // joins its own: done without branches on the data, whose bits come in no order a predictor
    // could learn. Ambiguous intervals, the end marker and long runs take decodebyte.
    int runs[2] = {count_[0], count_[1]};
    int at = outbitpos_;
    for (; decoded_ <= DecodebitPos_ - 2; ++decoded_) {
        const int v = Decodebit_[decoded_];
        const int p = Decodebit_[decoded_ - 1];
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
            decodebyte(decoded_);
            runs[0] = count_[0];
            runs[1] = count_[1];
            at = outbitpos_;
            continue;
        }
        // Sixteen bytes are stored whatever the count (the buffer has room past its end); only
        // `bits` of them count, and none past the buffer's end.
        std::memset(outbit_ + at, other, kRunStore);
        at = std::min(at + bits, kMaxBits);
        const int zeros = runs[0], ones = runs[1];
        runs[0] = (one & ends) ? 0 : zeros + (one ? 0 : v);
        runs[1] = (other & ends) ? 0 : ones + (one ? v : 0);
    }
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
