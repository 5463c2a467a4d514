#include "sdk/itavo/Bell202Demodulator.h"

#include "sdk/itavo/FrameBits.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace itavo {

int Bell202Demodulator::inputsample(const std::int16_t* samples, int n) {
    return staged_.stage(samples, n, decimation_) ? 1 : 0;
}

int Bell202Demodulator::getsamples() {
    if (!staged_.ready) return DecodeFlag_;
    const int l = slideIn(sv_, kHistory, lastdeclength_, staged_);
    keepHistory(MMult_, kHistory, l);
    keepHistory(filter_, kHistory, l);
    if (startPoint_ >= l) startPoint_ -= l;

    // The discriminator's product and its low-pass are taken a chunk ahead of the detector, where
    // they vectorise. Positions the detector does not reach (it stops at a frame) keep what they
    // held, as the next block's history.
    constexpr int kChunk = 64;
    const int end = kHistory + staged_.count;
    for (int chunk = kHistory; chunk < end; chunk += kChunk) {
        const int chunkEnd = std::min(end, chunk + kChunk);
        const auto count = static_cast<std::size_t>(chunkEnd - chunk);
        std::int32_t heldMult[kChunk];
        std::int32_t heldFilter[kChunk];
        std::memcpy(heldMult, MMult_ + chunk, count * sizeof(std::int32_t));
        std::memcpy(heldFilter, filter_ + chunk, count * sizeof(std::int32_t));
        for (int n = chunk; n < chunkEnd; ++n) MMult_[n] = static_cast<std::int32_t>(sv_[n]) * sv_[n - kSampleDelay];
        for (int n = chunk; n < chunkEnd; ++n) filter_[n] = lowPass(MMult_, n);
        for (int n = chunk; n < chunkEnd; ++n) {
            if (DecodeFlag_ == DECODEOK) {  // a frame waits to be taken; the rest of the block is dropped
                const auto rest = static_cast<std::size_t>(chunkEnd - n);
                std::memcpy(MMult_ + n, heldMult + (n - chunk), rest * sizeof(std::int32_t));
                std::memcpy(filter_ + n, heldFilter + (n - chunk), rest * sizeof(std::int32_t));
                return DecodeFlag_;
            }
            int bit = decode(n);
            if (flag_ == SINGLESTART) {
                DecodeFlag_ = DECODING;
                if (DecodebitPos_ < kMaxSampleBits - 1) Decodebit_[DecodebitPos_++] = static_cast<std::uint8_t>(bit);
            }
            if (flag_ != SINGLEEND) continue;
            Decodebit_[DecodebitPos_++] = 0;  // closes the last run of ones
            decodebyte();
            getrecdata();
            lastdeclength_ = 0;
            average_ = 0;
            startPoint_ = 0;
            DecodebitPos_ = 0;
            flag_ = SINGLENONE;
            if (fskDataLen_ > 10) DecodeFlag_ = CheckDocode() ? DECODEOK : DECODEERR;
        }
    }
    return DecodeFlag_;
}

double Bell202Demodulator::meanAbsFiltered(int n, int count) const {
    double sum = 0.0;
    for (int i = n - count + 1; i <= n; ++i) sum += std::abs(filter_[i]);
    return sum / count;
}

int Bell202Demodulator::lowPass(const std::int32_t* m, int n) {
    // Symmetric five-tap low-pass; it removes the double-frequency part of the product.
    // The outer taps differ in the tenth digit, as the reader protocol has them.
    return static_cast<int>(0.0255299887121979 * m[n - 4] + 0.172189820939763 * m[n - 3] + 0.2999999999 * m[n - 2] +
                            0.172189820939763 * m[n - 1] + 0.0255299889121979 * m[n]);
}

int Bell202Demodulator::decode(int n) {
    const int y = filter_[n];

    if (std::abs(y) < kThreshold) {
        if (STATUS_ == IDLE) return 1;
        if (STATUS_ == SINGLE) {
            if (meanAbsFiltered(n, 21) < kThreshold) {
                STATUS_ = IDLE;
                flag_ = SINGLEEND;
            }
            return 1;
        }
    } else {
        if (STATUS_ == IDLE) {
            if (meanAbsFiltered(n, 21) < kThreshold) return 1;
            STATUS_ = START;
            startPoint_ = n;
        }
        // Twice, 70 samples apart: the 71-sample average must still be loud (START confirms
        // into DELAY1, DELAY1 into LEVEL); a quiet average drops the burst.
        if (STATUS_ == START || STATUS_ == DELAY1) {
            if (n < startPoint_ + 70) return 1;
            if (meanAbsFiltered(n, 71) < kThreshold) {
                STATUS_ = IDLE;
                return 1;
            }
            const bool confirmed = STATUS_ == DELAY1;
            STATUS_ = confirmed ? LEVEL : DELAY1;
            startPoint_ = n;
            if (!confirmed) return 1;
        }
    }
    if (STATUS_ == LEVEL && n >= startPoint_ + 53) {
        // The decision level: the mean of everything since the level state began, adopted
        // once both sides of the current level hold at least 5 values. The sum is divided by
        // 53 whatever the number of values.
        std::int64_t squre = 0;
        int tl = 0;  // values above the current level
        int tk = 0;  // the others
        for (int i = startPoint_; i <= n; ++i) {
            if (filter_[i] > average_)
                ++tl;
            else
                ++tk;
            squre += filter_[i];
        }
        if (tl >= 5 && tk >= 5) {
            // Over a long measurement (a one-sided signal) the quotient can leave the int
            // range; it is held at its end.
            average_ =
                static_cast<int>(std::clamp(static_cast<double>(squre) / 53, double{INT32_MIN}, double{INT32_MAX}));
            STATUS_ = SINGLE;
            flag_ = SINGLESTART;
        }
    }
    return y <= average_ ? 1 : 0;
}

void Bell202Demodulator::emit(int run, int value) {
    // At most count / 6 bits per burst; further bits are dropped.
    const int limit = DecodebitPos_ / 6 < kMaxBits ? DecodebitPos_ / 6 : kMaxBits;
    const int bits = (run * 1200 + kSampleFrequency / 2) / kSampleFrequency;
    for (int i = 0; i < bits && outbyte_len_ < limit; ++i) outbyte_[outbyte_len_++] = static_cast<std::uint8_t>(value);
}

void Bell202Demodulator::decodebyte() {
    outbyte_len_ = 0;
    if (DecodebitPos_ == 0) return;
    int current = Decodebit_[0];
    int run = 0;
    for (int i = 0; i < DecodebitPos_; ++i) {
        if (Decodebit_[i] == current) {
            ++run;
            continue;
        }
        if ((run * 1200 + kSampleFrequency / 2) / kSampleFrequency > 0) {
            emit(run, current);
            run = 1;
        } else {
            ++run;  // a glitch shorter than 4 samples joins the run that follows
        }
        current = Decodebit_[i];
    }
    // The run still open at the end is not emitted.
}

void Bell202Demodulator::getrecdata() { fskDataLen_ = bitsToBytes(outbyte_, outbyte_len_, fskData_, kMaxBytes, false); }

bool Bell202Demodulator::CheckDocode() {
    auto frame =
        findFrame(ByteView(fskData_, static_cast<std::size_t>(fskDataLen_)), frameStart_, FrameSearch::firstAnywhere);
    if (!frame) return false;
    DecodeResult_ = static_cast<int>(frame->offset);
    fskDataLen_ = static_cast<int>(frame->length);
    return true;
}

ByteView Bell202Demodulator::GetFskData() {
    const bool ready = DecodeFlag_ == DECODEOK;
    DecodeFlag_ = WAIT;
    if (!ready) return {};
    return ByteView(fskData_ + DecodeResult_, static_cast<std::size_t>(fskDataLen_));
}

}  // namespace itavo
