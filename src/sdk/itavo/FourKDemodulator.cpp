#include "sdk/itavo/FourKDemodulator.h"

#include "sdk/itavo/FrameBits.h"
#include "sdk/itavo/ZeroCrossing.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace itavo {

int FourKDemodulator::inputsample(const std::int16_t* samples, int n) { return staged_.stage(samples, n, 1) ? 1 : 0; }

void FourKDemodulator::getsamples() {
    if (!staged_.ready) return;
    const int l = slideIn(sv_, kHistory, lastdeclength_, staged_);
    if (startPoint_ >= l) startPoint_ -= l;
    if (ZeroPositon_ >= l) ZeroPositon_ -= l;

    for (int n = kHistory; n < kHistory + staged_.count; ++n) {
        int interval = decode(n);
        if (flag_ == SINGLESTART) {
            DecodeFlag_ = DECODING;
            if (interval != 0) collect(interval);
        }
        if (flag_ == SINGLEEND) endOfBurst();
    }
}

int FourKDemodulator::decode(int n) {
    const std::int16_t* x = sv_;
    const double t = ThredShould_;
    switch (STATUS_) {
        case IDLE: {
            if (zc::meanMagnitude(x, n, 3) < t || zc::meanMagnitude(x, n, 21) < t) return 0;
            if (delaycount_ >= 100) {
                STATUS_ = START;
                startPoint_ = n;
                return 0;
            }
            // 100 loud samples whose zero crossings are at most 30 samples apart.
            if (!zc::signChange(x, n)) {
                if (++pzc_ >= 30) delaycount_ = 0;
            } else {
                pzc_ = 0;
            }
            ++delaycount_;
            return 0;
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
            return 0;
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
            return 0;
        case SINGLE:
        default:
            if (n - ZeroPositon_ > 60) {
                // No crossing for 60 samples: the burst is over.
                STATUS_ = IDLE;
                delaycount_ = pzc_ = 0;
                flag_ = SINGLEEND;
                ThredShould_ = kThresholdFloor;
                return static_cast<std::int8_t>(static_cast<int>(n - ZeroPositon_));
            }
            if (zc::meanMagnitude(x, n, 3) < t) {
                if (zc::meanMagnitude(x, n, 21) < t) {
                    STATUS_ = IDLE;
                    delaycount_ = pzc_ = 0;
                    flag_ = SINGLEEND;
                    ThredShould_ = kThresholdFloor;
                }
                return 0;
            }
            if (zc::signChange(x, n)) {
                int z = zc::crossingAt(x, n);
                auto interval = static_cast<std::int8_t>(static_cast<int>(z - ZeroPositon_ + 0.5));
                ZeroPositon_ = z;
                return interval;
            }
            return 0;
    }
}

void FourKDemodulator::collect(int interval) {
    // One slot stays free for the end marker; a longer burst is cut and fails its check.
    if (DecodebitPos_ >= kMaxIntervals - 1) return;
    Decodebit_[DecodebitPos_++] = static_cast<std::int8_t>(interval);
    if (DecodebitPos_ == 3) count1_ = Decodebit_[0] + Decodebit_[1];  // two leading intervals are ones
    if (DecodebitPos_ > 3) decodebyte(DecodebitPos_ - 2);             // the newest serves as lookahead
}

void FourKDemodulator::convert(int& run, int value) {
    // s samples are s × 4,000 / 32,000 bits, rounded half up.
    countlen_ = static_cast<int>(run * 4000.0 / 32000.0 + 0.5);
    for (int i = 0; i < countlen_ && outbitpos_ < kMaxBits; ++i)
        outbit_[outbitpos_++] = static_cast<std::uint8_t>(value);
    run = 0;
}

void FourKDemodulator::decodebyte(int i) {
    const int v = Decodebit_[i];
    const int p = Decodebit_[i - 1];
    const int q = Decodebit_[i + 1];
    if (v >= kEndCriticalPoint) {
        if (p < kCriticalPoint)
            convert(count0_, 0);
        else
            convert(count1_, 1);
    }
    if (v == kCriticalPoint) {
        if (p < kCriticalPoint && q < kCriticalPoint) {
            count0_ += kCriticalPoint;
        } else if (p >= kCriticalPoint && q >= kCriticalPoint) {
            count1_ += kCriticalPoint;
        } else if (p >= kCriticalPoint) {  // the ones end: 2 samples to them, 1 to the zeros
            count1_ += kHighFPoint;
            count0_ = 1;
            convert(count1_, 1);
        } else {  // the zeros end
            count0_ += 1;
            count1_ = kHighFPoint;
            convert(count0_, 0);
        }
    } else if (v > kCriticalPoint) {
        if (p < kCriticalPoint) convert(count0_, 0);
        count1_ += v;
    } else {
        if (p > kCriticalPoint) convert(count1_, 1);
        count0_ += v;
    }
}

void FourKDemodulator::discardBurst() {
    bufferlength_ = 0;
    lastdeclength_ = 0;  // the next block keeps the present history unshifted
    startPoint_ = 0;
    DecodebitPos_ = 0;
    flag_ = SINGLENONE;
    DecodeFlag_ = WAIT;
    ThredShould_ = kThresholdFloor;
}

void FourKDemodulator::endOfBurst() {
    if (DecodebitPos_ <= 3) {
        discardBurst();
        return;
    }
    if (Decodebit_[DecodebitPos_ - 1] <= kEndCriticalPoint) {
        Decodebit_[DecodebitPos_++] = kEndCriticalPoint + 1;  // end marker, lookahead of the last interval
        decodebyte(DecodebitPos_ - 2);
    }
    convert(count1_, 1);  // a frame ends with ones; a pending run of zeros is dropped
    getrecdata();
    outbitpos_ = 0;
    count0_ = count1_ = countlen_ = 0;
    DecodebitPos_ = 0;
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
