/*
 * Turns staged audio blocks (8 kHz after decimation) into 1 kbaud answer frames. getsamples slides
 * each staged block into the window behind the history samples and runs decode on each sample.
 * decode is a burst detector that sets the threshold and state from mean magnitudes and, during a
 * burst, reports the distance between zero crossings. The intervals collect in Decodebit_ until
 * the burst ends. decodebyte and convert then turn them into bits, getrecdata packs the bits into
 * bytes, and findFrame picks a frame from those bytes. A block must be staged by inputsample
 * before getsamples does any work.
 */
#include "sdk/itavo/F2fDemodulator.h"

#include "sdk/itavo/FrameBits.h"
#include "sdk/itavo/ZeroCrossing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace itavo {

int F2fDemodulator::inputsample(const std::int16_t* samples, int n) {
    return staged_.stage(samples, n, decimation_) ? 1 : 0;
}

int F2fDemodulator::getsamples() {
    if (!staged_.ready) return DecodeFlag_;
    const int l = slideIn(sv_, kHistory, lastdeclength_, staged_);
    if (startPoint_ >= l) startPoint_ -= l;
    if (ZeroPositon_ >= l) ZeroPositon_ -= l;

    const int end = kHistory + staged_.count;
    // Running sums of the window's magnitudes: every mean the detector takes is one difference.
    magnitudes_[0] = 0;
    for (int i = 0; i < end; ++i) magnitudes_[i + 1] = magnitudes_[i] + std::abs(static_cast<int>(sv_[i]));
    for (int n = kHistory; n < end; ++n) {
        if (n == kHistory && (DecodeFlag_ == DECODEOK || DecodeFlag_ == DECODEERR)) {
            DecodeFlag_ = WAIT;  // the first sample after a result is not decoded
            continue;
        }
        // Waiting for a burst, a sample whose 3-sample mean magnitude is under the threshold
        // changes nothing: such samples are passed over a word of positions at a time.
        if (STATUS_ == IDLE && ITflag_ == SINGLENONE &&
            (n = zc::firstLoud(sv_, n, end, 3 * static_cast<int>(std::ceil(ThredShould_)))) == end)
            break;
        // Returns the crossing interval in samples, or 0 when no crossing falls at n. Zero
        // intervals are not stored, and intervals past kMaxIntervals are dropped.
        int interval = decode(n);
        if (ITflag_ == SINGLESTART) {
            DecodeFlag_ = DECODING;
            if (interval != 0 && DecodebitPos_ < kMaxIntervals)
                Decodebit_[DecodebitPos_++] = static_cast<std::int8_t>(interval);
        }
        if (ITflag_ != SINGLEEND) continue;

        if (DecodebitPos_ < 4) {
            // A click, not an answer: forget it and start afresh.
            ThredShould_ = kThresholdFloor;
            startPoint_ = 0;
            ITflag_ = SINGLENONE;
            DecodeFlag_ = WAIT;
            DecodebitPos_ = 0;
            bufferlength_ = 0;
            lastdeclength_ = 0;
            return 0;
        }
        // Intervals become bits, then bytes in Decodebuffer_. The interval list and start point
        // are reset, so the next burst fills Decodebit_ from slot 0.
        decodebyte();
        getrecdata();
        lastdeclength_ = 0;
        startPoint_ = 0;
        DecodebitPos_ = 0;
        ITflag_ = SINGLENONE;
        // Three bytes or fewer give no result: the flag stays as it was and scanning goes on with
        // the next sample.
        if (bufferlength_ > 3) {
            auto frame = findFrame(ByteView(Decodebuffer_, static_cast<std::size_t>(bufferlength_)), frameStart_,
                                   FrameSearch::firstAnywhere);
            bufferlength_ = 0;
            // A frame longer than the 500-byte result buffer fails the same way as one findFrame
            // rejects.
            if (frame && frame->length <= static_cast<std::size_t>(kResultSize)) {
                DecodeFlag_ = DECODEOK;
                std::memcpy(f2f_res_, Decodebuffer_ + frame->offset, frame->length);
                f2f_res_len_ = static_cast<int>(frame->length);
                return DECODEOK;
            }
            DecodeFlag_ = DECODEERR;
            return DECODEERR;
        }
    }
    return DecodeFlag_;
}

int F2fDemodulator::decode(int n) {
    const std::int16_t* x = sv_;
    // A quiet sample ends a burst only when the 21-sample mean is quiet too, so a short dip
    // between half periods does not cut the burst.
    if (meanMagnitude(n, 3) < ThredShould_) {
        if (STATUS_ == SINGLE && meanMagnitude(n, 21) < ThredShould_) {
            STATUS_ = IDLE;
            ITflag_ = SINGLEEND;
        }
        return 0;  // START and DELAY1 advance only on loud samples
    }
    // IDLE, START, DELAY1 and SINGLE follow in that order. START and DELAY1 each want the
    // 10-sample mean at or above the threshold after 10 samples; a failed check goes back to IDLE.
    if (STATUS_ == IDLE) {
        if (meanMagnitude(n, 21) < ThredShould_) return 0;
        STATUS_ = START;
        startPoint_ = n;
    }
    if (STATUS_ == START) {
        if (n < startPoint_ + 10) return 0;
        if (meanMagnitude(n, 10) < ThredShould_) {
            STATUS_ = IDLE;
            return 0;
        }
        STATUS_ = DELAY1;
        startPoint_ = n;
    }
    if (STATUS_ == DELAY1) {
        // The steps span positions startPoint_ to startPoint_ + 9. A largest step of 30,000 gives
        // a threshold of 1,500; any step under 20,000 gives the floor of 1,000.
        if (n == startPoint_ + 9) {
            // The threshold: 5 % of the largest step between neighbouring samples.
            int step = 0;
            for (int i = startPoint_; i <= startPoint_ + 8; ++i) step = std::max(step, std::abs(x[i + 1] - x[i]));
            ThredShould_ = step * 0.05;
            if (ThredShould_ < kThresholdFloor) ThredShould_ = kThresholdFloor;
        }
        if (n < startPoint_ + 10) return 0;
        if (meanMagnitude(n, 10) < ThredShould_) {
            STATUS_ = IDLE;
            return 0;
        }
        STATUS_ = SINGLE;
        ITflag_ = SINGLESTART;
        startPoint_ = n;
        ZeroPositon_ = n;
    }
    // At 8 samples a bit, a one gives intervals of about 4 and a zero intervals of about 2.
    if (zc::signChange(x, n)) {
        int z = zc::crossingAt(x, n);
        // The fractional crossing distance is rounded half up and kept as a signed byte.
        auto interval = static_cast<std::int8_t>(static_cast<int>(z - ZeroPositon_ + 0.5));
        ZeroPositon_ = z;
        return interval;
    }
    return 0;
}

void F2fDemodulator::convert(int run, int value) {
    // s samples are s / 8 bits, rounded half up; bits beyond the list's size are dropped.
    int bits = static_cast<int>(run / 8.0 + 0.5);
    for (int i = 0; i < bits && decodebyte_res_len_ < kMaxBits; ++i)
        decodebyte_res_[decodebyte_res_len_++] = static_cast<std::uint8_t>(value);
}

// Intervals of 2 or less are zero half periods, 4 or more are one half periods, 3 is ambiguous and
// 10 or more is the end marker. zeros and ones hold the sample run of each kind, and a run is
// converted when the other kind begins.
void F2fDemodulator::decodebyte() {
    const std::int8_t* d = Decodebit_;
    const int k = DecodebitPos_;
    decodebyte_res_len_ = 0;
    int ones = d[0] + d[1];  // the two leading intervals are ones
    int zeros = 0;
    for (int i = 2; i < k; ++i) {
        const int v = d[i];
        const int p = d[i - 1];
        if (v >= 10) {  // end marker
            if (p < 3)
                convert(zeros, 0);
            else
                convert(ones, 1);
            break;
        }
        // The last interval has no lookahead, so it joins the run of its predecessor's kind and
        // that run is converted.
        if (i == k - 1) {
            if (p < 3)
                convert(zeros + v, 0);
            else
                convert(ones + v, 1);
            break;
        }
        const int q = d[i + 1];
        // A 3 between neighbours of the same kind joins them. Between a zero and a one it is
        // split: 1 sample goes to the zeros and 2 start the ones, or 2 go to the ones and 1 starts
        // the zeros.
        if (v == 3) {
            if (p < 3 && q < 3) {
                zeros += 3;
            } else if (p >= 3 && q >= 3) {
                ones += 3;
            } else if (p < 3) {
                convert(zeros + 1, 0);
                zeros = 0;
                ones = 2;
            } else {
                convert(ones + 2, 1);
                ones = 0;
                zeros = 1;
            }
        } else if (v <= 2) {
            if (p >= 4) {
                convert(ones, 1);
                ones = 0;
            }
            zeros += v;
        } else {
            if (p < 3) {
                convert(zeros, 0);
                zeros = 0;
            }
            ones += v;
        }
    }
}

void F2fDemodulator::getrecdata() {
    // bufferlength_ becomes the packed byte count, at most kMaxBytes.
    bufferlength_ = bitsToBytes(decodebyte_res_, decodebyte_res_len_, Decodebuffer_, kMaxBytes, false);
}

}  // namespace itavo
