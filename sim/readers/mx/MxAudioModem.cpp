#include "sim/readers/mx/MxAudioModem.h"

#include <bit>
#include <cstdlib>

namespace sim {

namespace {

// |left - right| above this is a level; the phone's full swing is about ±65000.
constexpr int kThreshold = 3000;
// Frames below the threshold that end a signal (a half is 7 or 10 frames, its edges sharp).
constexpr int kQuietFrames = 8;
// Carrier cycles that must come before a frame's first 1 bit.
constexpr int kMinCarrier = 16;
constexpr std::size_t kMaxFrame = 4095 + 5;

}  // namespace

std::uint8_t mxReaderCrc8(ByteView bytes) {
    std::uint8_t crc = 0;
    for (std::uint8_t b : bytes) {
        crc ^= b;
        for (int i = 0; i < 8; ++i) crc = (crc & 1) ? static_cast<std::uint8_t>((crc >> 1) ^ 0x8C) : crc >> 1;
    }
    return crc;
}

// --- Hearing the phone

void MxPhoneListener::feed(std::span<const std::int16_t> interleaved, int channels) {
    const std::size_t step = static_cast<std::size_t>(channels < 1 ? 1 : channels);
    for (std::size_t i = 0; i + step - 1 < interleaved.size(); i += step) {
        const int d = step >= 2 ? interleaved[i] - interleaved[i + 1] : interleaved[i];
        ++position_;
        const int s = d > kThreshold ? 1 : d < -kThreshold ? -1 : 0;
        if (s == 0) {
            ++runFrames_;
            if (++quietFrames_ > kQuietFrames && level_ != 0) {
                half(level_, runFrames_ - quietFrames_);
                level_ = 0;
                restart();
            }
            continue;
        }
        quietFrames_ = 0;
        if (s == level_) {
            ++runFrames_;
            continue;
        }
        if (level_ != 0) half(level_, runFrames_);
        level_ = s;
        runFrames_ = 1;
    }
}

// A half of the given sign has ended: a negative half opens a cycle, a positive one closes it.
void MxPhoneListener::half(int sign, int frames) {
    if (sign < 0) {
        pendingLow_ = frames;
        return;
    }
    if (pendingLow_ > 0) cycle(pendingLow_ + frames);
    pendingLow_ = 0;
}

void MxPhoneListener::cycle(int frames) {
    if (frames >= 10 && frames <= 17)
        bit(1);
    else if (frames >= 18 && frames <= 24)
        bit(0);
    else
        restart();
}

void MxPhoneListener::bit(int value) {
    if (!inFrame_) {
        if (value == 0) {
            ++carrier_;
            return;
        }
        if (carrier_ < kMinCarrier) {
            carrier_ = 0;
            return;
        }
        inFrame_ = true;
        frame_.clear();
        byte_ = 0;
        bitIndex_ = 0;
        expected_ = 0;
    }
    byte_ = static_cast<std::uint8_t>(byte_ | value << bitIndex_);  // least significant bit first
    if (++bitIndex_ < 8) return;
    frame_.push_back(byte_);
    byte_ = 0;
    bitIndex_ = 0;
    if (frame_.size() == 3) {
        expected_ = static_cast<std::size_t>((frame_[1] & 0x0F) << 8 | frame_[2]) + 5;
        if (frame_[0] != 0xA5 || expected_ > kMaxFrame) {
            ++refused_;
            restart();
            return;
        }
    }
    if (expected_ == 0 || frame_.size() < expected_) return;
    const std::size_t n = frame_.size();
    if (frame_[n - 1] == 0x5A && mxReaderCrc8(ByteView(frame_).subspan(1, n - 3)) == frame_[n - 2])
        heard_.push_back({frame_, position_ - 1});  // the frame that flipped the level is not the bit's
    else
        ++refused_;
    restart();
}

void MxPhoneListener::restart() {
    inFrame_ = false;
    carrier_ = 0;
    pendingLow_ = 0;
    frame_.clear();
    expected_ = 0;
}

std::vector<MxPhoneListener::Heard> MxPhoneListener::take() {
    std::vector<Heard> out;
    out.swap(heard_);
    return out;
}

void MxPhoneListener::reset() {
    const std::uint64_t position = position_;
    *this = MxPhoneListener();
    position_ = position;
}

// --- Speaking to the phone

namespace {

class Wave {
  public:
    explicit Wave(int amplitude) : amplitude_(amplitude) {}
    // A half-wave of `samples` at the given sign.
    void half(int sign, int samples) {
        const auto v = static_cast<std::int16_t>(sign * amplitude_);
        out_.insert(out_.end(), static_cast<std::size_t>(samples), v);
    }
    std::vector<std::int16_t> take(bool negate) {
        if (negate)
            for (auto& s : out_) s = static_cast<std::int16_t>(-s);
        return std::move(out_);
    }

  private:
    int amplitude_;
    std::vector<std::int16_t> out_;
};

// Each byte most significant bit first, then its even-parity bit.
std::vector<int> frameBits(ByteView frame) {
    std::vector<int> bits;
    bits.reserve(frame.size() * 9);
    for (std::uint8_t b : frame) {
        for (int i = 7; i >= 0; --i) bits.push_back((b >> i) & 1);
        bits.push_back(std::popcount(static_cast<unsigned>(b)) & 1);
    }
    return bits;
}

}  // namespace

std::vector<std::int16_t> mxModulate(ByteView frame, const MxLineCode& code) {
    Wave wave(code.amplitude);
    std::vector<int> bits = frameBits(frame);
    bits.insert(bits.end(), static_cast<std::size_t>(code.tailBits), 0);
    if (code.kind == MxLineCode::Kind::fsk2) {
        const int zero = code.clazz == 3 ? 24 : 10;  // half-wave of a 0 bit and of the lead-in
        const int one = code.clazz == 3 ? 17 : 7;
        int sign = 1;
        for (int i = 0; i < code.leadInHalfWaves; ++i, sign = -sign) wave.half(sign, zero);
        for (int b : bits) {
            wave.half(sign, b ? one : zero);
            wave.half(-sign, b ? one : zero);
        }
    } else {
        constexpr int kHalfBit = 5;
        // A bit is a change in its middle: 1 goes from positive to negative, 0 the other way.
        auto manchester = [&](int b) {
            wave.half(b ? 1 : -1, kHalfBit);
            wave.half(b ? -1 : 1, kHalfBit);
        };
        for (int i = 0; i < code.leadInBits; ++i) manchester(0);
        for (int b : bits) manchester(b);
    }
    return wave.take(code.invertPolarity);
}

}  // namespace sim
